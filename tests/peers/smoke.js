// Smallest peer: proves the harness (listen, announce, echo commands back).
import http from 'node:http';
import { announce, onCommand, report, requestedPort } from './lib/harness.js';

const server = http.createServer((req, res) => {
  report('request', { method: req.method, url: req.url });
  res.end('ok');
});
server.listen(requestedPort(), '127.0.0.1', () => announce(server.address().port));
onCommand(async (cmd) => report('echo', { cmd }));
