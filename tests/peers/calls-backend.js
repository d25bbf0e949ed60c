// The backend's call history, GET /calls: a scriptable double.
//
// Answers GET /calls with the reply of the current fixture (default "valid",
// the three calls of lib/callfixtures.cjs) and anything else with 404.
//
// Reports (EVENT lines):
//   request {method, path, authorization}   every request (authorization: the header or null)
//
// Commands (stdin, one JSON object a line, {"cmd": ...}):
//   fixture {name, delayMs}   how GET /calls is answered from now on:
//                             "valid", "empty", "successFalse", "successFalseNoError",
//                             "noData", "missingTimestamp", "durationNumber", "nonJson"
//                             (502 with an HTML body), "unauthorized" (401 with a JSON body),
//                             "hang" (never answers), "drop" (closes the connection);
//                             delayMs: wait that long before answering (a slow reply)
//   calls {calls} | calls {generate, transcriptBytes} | calls {}
//                             the calls the good replies carry: a list, or that many
//                             generated calls of realistic size, or the three again
//   answers {answers: [{fixture, delayMs, adding}]}
//                             the next requests' answers, one each in the order the
//                             requests arrive, then the standing fixture again: each
//                             is read when its request arrives (a delayed one is a
//                             list the backend read then and that took its time);
//                             fixture as above (default "valid"), adding: calls,
//                             given by {id, created_at}, that the list holds besides
//                             the standing ones (a call the backend has just stored)
import http from 'node:http';
import { createRequire } from 'node:module';
import { announce, onCommand, report, requestedPort } from './lib/harness.js';

const require = createRequire(import.meta.url);
const fixtures = require('./lib/callfixtures.cjs');

let fixture = 'valid';
let delayMs = 0;
let calls = fixtures.validCalls();
let answers = [];

const server = http.createServer((request, response) => {
  const path = request.url.split('?')[0];
  report('request', { method: request.method, path, authorization: request.headers.authorization ?? null });
  if (request.method !== 'GET' || path !== '/calls') {
    response.writeHead(404, { 'Content-Type': 'application/json' });
    response.end('{"error":"not found"}');
    return;
  }
  const scripted = answers.shift();
  const name = scripted ? (scripted.fixture ?? 'valid') : fixture;
  const delay = scripted ? (scripted.delayMs ?? 0) : delayMs;
  if (name === 'hang')
    return;
  const listed = scripted?.adding ? [...scripted.adding.map(fixtures.storedCall), ...calls] : calls;
  // A scripted answer is read now; the standing one when it is sent.
  const scriptedReply = scripted ? fixtures.replyFor(name, listed) : null;
  const answer = () => {
    if (name === 'drop') {
      request.socket.destroy();
      return;
    }
    const reply = scriptedReply ?? fixtures.replyFor(name, calls);
    response.writeHead(reply.status, { 'Content-Type': reply.contentType ?? 'application/json' });
    response.end(reply.body);
  };
  if (delay > 0)
    setTimeout(answer, delay);
  else
    answer();
});

onCommand(async (cmd) => {
  switch (cmd.cmd) {
    case 'fixture':
      if (!['hang', 'drop'].includes(cmd.name) && !fixtures.replyFor(cmd.name, calls))
        throw new Error(`unknown fixture ${cmd.name}`);
      fixture = cmd.name;
      delayMs = cmd.delayMs ?? 0;
      break;
    case 'answers':
      for (const scripted of cmd.answers ?? []) {
        const name = scripted.fixture ?? 'valid';
        if (!['hang', 'drop'].includes(name) && !fixtures.replyFor(name, calls))
          throw new Error(`unknown fixture ${name}`);
      }
      answers = [...(cmd.answers ?? [])];
      break;
    case 'calls':
      calls = cmd.generate ? fixtures.generateCalls(cmd.generate, new Date(), { transcriptBytes: cmd.transcriptBytes })
                           : (cmd.calls ?? fixtures.validCalls());
      break;
    default:
      throw new Error(`unknown command ${cmd.cmd}`);
  }
});

server.listen(requestedPort(), '127.0.0.1', () => announce(server.address().port));
