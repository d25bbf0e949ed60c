// Socket.IO backend double on namespace "/calls" (see lib/socketio-backend.js).
// TRANSPORTS=polling|websocket limits the server to one transport;
// PING_INTERVAL / PING_TIMEOUT set the heartbeat in ms; MAX_PAYLOAD the bytes
// the server takes per polling request.
import { announce, requestedPort } from './lib/harness.js';
import { createBackend } from './lib/socketio-backend.js';

const { server } = createBackend({ nsps: ['/calls', '/'] });
server.listen(requestedPort(), '127.0.0.1', () => announce(server.address().port));
