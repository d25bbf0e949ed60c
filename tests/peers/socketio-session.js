// The backend's live-call session on namespace "/calls": a scriptable double.
//
// Handshake: the "token" query parameter must be one of VALID_TOKENS
// (comma-separated; default "tok-old,new-access-token,tok-valid", the account
// tests' tokens). A token in EXPIRED_TOKENS (default "tok-expired") is refused
// with "Token expired"; any other token, or none, with "invalid token".
// An accepted connection first gets "connected" {socketId}.
//
// Answers, unless a `reply` command replaced them:
//   "initializeSession"   -> "sessionInitialized" {zudiId, enabledTools, availableTools}
//                            (see the `session` command for other outcomes)
//   "clientTranscription" -> the echo (see `echo`): "transcription" {text, isPartial,
//                            segments: [{text, speaker}]}, then the analysis as
//                            "transcriptionSummary" (nested: {zudiId, timestamp,
//                            processedSegments, summary: {...}}) or "accumulated_summary"
//                            (flat: the analysis keys at the top level), and, when
//                            asked, "transcriptionReceived" {success, timestamp,
//                            processed, summary: {zudiId, summary, timestamp, processedSegments}}
//   "getAgentModeStatus"  -> "agentModeStatus" {success, enabled, suggestionIntervalMs}
//   "updateAgentMode"     -> "agentModeUpdated" {success, enabled, suggestionIntervalMs, message}
//   "chatMessage"         -> "chatResponse" {success, content: "Echo: <message>", messageId, timestamp}
//                            (the message and the answer join the history); a tool-results
//                            message ("Here are the tool execution results:" ...) is reported
//                            as tool-results and answered with "Read <n> tool results"
//   "getChatHistory"      -> "chatHistory" {messages: [{message, type, timestamp}...]}
//   "clearChatHistory"    -> "chatCleared" {} (the history is emptied)
//
// Reports (EVENT lines), besides those of lib/socketio-backend.js (middleware,
// connection, received {event, args}, disconnect):
//   refused {token, message}     a handshake was refused
//   answered {event, to}         an answer went out (to: the incoming event)
//   stopped {} / started {}      the server went down / came back
//   tool-results {results: [{success, result}]}   the blocks of a tool-results chat message
//
// Commands (stdin, one JSON object a line, {"cmd": ...}):
//   emit {event, args}           send any event (malformed payloads included) to every socket
//   disconnect {close}           the server ends the namespace (close: also the connection)
//   drop {}                      cut every connection without a goodbye: clients reconnect
//   stop {}                      go down: cut every connection and refuse new ones at TCP level
//   start {}                     come back after stop
//   session {mode, zudiId, enabledTools, availableTools, message}
//                                how "initializeSession" is answered from now on:
//                                "answer" (default), "hold" (never), "error" ("sessionError"
//                                {message}), "malformed" ("sessionInitialized" with a string)
//   echo {transcription, summary, received, speaker}
//                                the echo of "clientTranscription": transcription (bool,
//                                default true), summary ("nested" default, "flat", "alternate",
//                                "none"), received (bool, default false), speaker (default "Remote")
//   agentMode {enabled, suggestionIntervalMs}   the backend's agent-mode state
//   history {messages}           the chat history "getChatHistory" answers with
//   suggest {suggestions}        send "agentSuggestions" {suggestions, timestamp} to every socket
//   reply {on, event, args, once, delayMs}
//                                answer the incoming event `on` with `event` and `args` in place
//                                of the default; strings "{{key}}" in args take the incoming
//                                object's value of key; once: only the next time; delayMs:
//                                answer that much later.
//                                reply {on, clear: true} restores the default.
//   tokens {valid, expired, message}
//                                replace the token lists; message: refuse every other token
//                                with this text in place of "invalid token"
import { announce, report, requestedPort } from './lib/harness.js';
import { createBackend } from './lib/socketio-backend.js';

const list = (text, fallback) => new Set((text ?? fallback).split(',').map((t) => t.trim()).filter(Boolean));
let validTokens = list(process.env.VALID_TOKENS, 'tok-old,new-access-token,tok-valid');
let expiredTokens = list(process.env.EXPIRED_TOKENS, 'tok-expired');
let refusal = 'invalid token';

let sessionMode = { mode: 'answer', zudiId: null, enabledTools: ['brave_web_search'], availableTools: ['brave_web_search', 'firecrawl_scrape'], message: 'Session initialization failed on the backend' };
let echo = { transcription: true, summary: 'nested', received: false, speaker: 'Remote' };
let agentMode = { enabled: false, suggestionIntervalMs: 30000 };
let history = [];
const replies = new Map();
let down = false;
let segmentCount = 0;
let messageCount = 0;

function analysis(text, count) {
  const firstWord = text.split(/\s+/).find(Boolean) ?? 'call';
  return {
    overview: `Discussed: ${text}`,
    keyPoints: [text, `Segment ${count}`],
    speakers: [{ name: 'Remote', role: 'Customer', mainContributions: [text] }],
    actionItems: [{ description: `Follow up on: ${text}`, assignee: 'Ada', priority: 'medium', deadline: 'Friday' }],
    topics: [{ topic: firstWord, importance: 7, mentions: count }],
    sentiment: { overall: 'positive', score: 0.7 },
    duration: `${count * 3}s`,
    confidence: 0.9,
  };
}

function template(value, incoming) {
  if (typeof value === 'string') {
    return value.replace(/\{\{(\w+)\}\}/g, (_, key) => {
      const v = incoming && typeof incoming === 'object' ? incoming[key] : undefined;
      return v === undefined ? '' : String(v);
    });
  }
  if (Array.isArray(value)) return value.map((v) => template(v, incoming));
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, template(v, incoming)]));
  }
  return value;
}

// The result blocks of the chat's tool-results message, or null for any other message.
const RESULTS_HEAD = 'Here are the tool execution results:\n\n';
const RESULTS_TAIL = '\n\nPlease provide a comprehensive response based on these results.';
function toolResults(message) {
  if (!message.startsWith(RESULTS_HEAD) || !message.endsWith(RESULTS_TAIL)) return null;
  const body = message.slice(RESULTS_HEAD.length, message.length - RESULTS_TAIL.length);
  return body.split(/\n\n(?=Tool (?:Result|Error):\n)/).map((block) => {
    const success = block.startsWith('Tool Result:\n');
    return { success, result: block.slice((success ? 'Tool Result:\n' : 'Tool Error:\n').length) };
  });
}

function send(socket, to, event, ...args) {
  socket.emit(event, ...args);
  report('answered', { event, to });
}

function answerDefault(socket, event, data) {
  const now = new Date().toISOString();
  switch (event) {
    case 'initializeSession':
      switch (sessionMode.mode) {
        case 'hold': return;
        case 'error': send(socket, event, 'sessionError', { message: sessionMode.message }); return;
        case 'malformed': send(socket, event, 'sessionInitialized', 'not an object'); return;
        default:
          send(socket, event, 'sessionInitialized', {
            zudiId: sessionMode.zudiId ?? `zudi-${socket.id}`,
            enabledTools: sessionMode.enabledTools,
            availableTools: sessionMode.availableTools,
          });
      }
      return;
    case 'clientTranscription': {
      const text = data && typeof data.text === 'string' ? data.text : '';
      segmentCount += 1;
      if (echo.transcription) {
        send(socket, event, 'transcription', { text, isPartial: false, segments: [{ text, speaker: echo.speaker }] });
      }
      let shape = echo.summary;
      if (shape === 'alternate') shape = segmentCount % 2 ? 'nested' : 'flat';
      const zudiId = `zudi-${socket.id}`;
      if (shape === 'nested') {
        send(socket, event, 'transcriptionSummary', { zudiId, timestamp: now, processedSegments: segmentCount, summary: analysis(text, segmentCount) });
      } else if (shape === 'flat') {
        send(socket, event, 'accumulated_summary', analysis(text, segmentCount));
      }
      if (echo.received) {
        send(socket, event, 'transcriptionReceived', {
          success: true, timestamp: now, processed: true,
          summary: { zudiId, summary: analysis(text, segmentCount), timestamp: now, processedSegments: segmentCount },
        });
      }
      return;
    }
    case 'getAgentModeStatus':
      send(socket, event, 'agentModeStatus', { success: true, ...agentMode });
      return;
    case 'updateAgentMode':
      if (data && typeof data.enabled === 'boolean') agentMode.enabled = data.enabled;
      if (data && Number.isInteger(data.suggestionIntervalMs)) agentMode.suggestionIntervalMs = data.suggestionIntervalMs;
      send(socket, event, 'agentModeUpdated', { success: true, ...agentMode, message: 'Agent mode updated' });
      return;
    case 'chatMessage': {
      const message = data && typeof data.message === 'string' ? data.message : '';
      messageCount += 1;
      const results = toolResults(message);
      if (results) report('tool-results', { results });
      const content = results ? `Read ${results.length} tool results` : `Echo: ${message}`;
      history.push({ message, type: 'user', timestamp: now }, { message: content, type: 'assistant', timestamp: now });
      send(socket, event, 'chatResponse', { success: true, content, messageId: `msg-${messageCount}`, timestamp: now });
      return;
    }
    case 'getChatHistory': {
      const limit = data && Number.isInteger(data.limit) ? data.limit : history.length;
      send(socket, event, 'chatHistory', { messages: history.slice(-limit) });
      return;
    }
    case 'clearChatHistory':
      history = [];
      send(socket, event, 'chatCleared', {});
      return;
    default:
  }
}

const { server, io } = createBackend({
  middleware: (socket, next) => {
    const token = socket.handshake.query.token;
    if (validTokens.has(token)) {
      next();
      return;
    }
    const message = expiredTokens.has(token) ? 'Token expired' : refusal;
    report('refused', { token: token ?? null, message });
    next(new Error(message));
  },
  commands: {
    drop: async () => {
      for (const socket of io.of('/calls').sockets.values()) socket.conn.close();
    },
    stop: async () => {
      down = true;
      for (const connection of tcp) connection.destroy();
      report('stopped', {});
    },
    start: async () => {
      down = false;
      report('started', {});
    },
    session: async (cmd) => {
      sessionMode = { ...sessionMode, ...cmd };
      delete sessionMode.cmd;
      delete sessionMode.id;
    },
    echo: async (cmd) => {
      for (const key of ['transcription', 'summary', 'received', 'speaker']) {
        if (cmd[key] !== undefined) echo[key] = cmd[key];
      }
    },
    agentMode: async (cmd) => {
      if (typeof cmd.enabled === 'boolean') agentMode.enabled = cmd.enabled;
      if (Number.isInteger(cmd.suggestionIntervalMs)) agentMode.suggestionIntervalMs = cmd.suggestionIntervalMs;
    },
    suggest: async (cmd) => {
      const payload = { suggestions: cmd.suggestions ?? [], timestamp: new Date().toISOString() };
      for (const socket of io.of('/calls').sockets.values()) send(socket, 'suggest', 'agentSuggestions', payload);
    },
    history: async (cmd) => {
      history = Array.isArray(cmd.messages) ? cmd.messages : [];
    },
    reply: async (cmd) => {
      if (cmd.clear) replies.delete(cmd.on);
      else replies.set(cmd.on, { event: cmd.event, args: cmd.args ?? [], once: Boolean(cmd.once), delayMs: Number(cmd.delayMs) || 0 });
    },
    tokens: async (cmd) => {
      if (Array.isArray(cmd.valid)) validTokens = new Set(cmd.valid);
      if (Array.isArray(cmd.expired)) expiredTokens = new Set(cmd.expired);
      if (typeof cmd.message === 'string') refusal = cmd.message;
    },
  },
});

io.of('/calls').on('connection', (socket) => {
  socket.emit('connected', { socketId: socket.id });
  socket.onAny((event, ...args) => {
    const incoming = args[0];
    const scripted = replies.get(event);
    if (scripted) {
      if (scripted.once) replies.delete(event);
      if (!scripted.event) return;
      const answer = () => send(socket, event, scripted.event, ...template(scripted.args, incoming));
      if (scripted.delayMs > 0) setTimeout(answer, scripted.delayMs);
      else answer();
      return;
    }
    answerDefault(socket, event, incoming);
  });
});

// Raw TCP connections, so that `stop` can cut them and refuse new ones.
const tcp = new Set();
server.on('connection', (connection) => {
  if (down) {
    connection.destroy();
    return;
  }
  tcp.add(connection);
  connection.on('close', () => tcp.delete(connection));
});

server.listen(requestedPort(), '127.0.0.1', () => announce(server.address().port));
