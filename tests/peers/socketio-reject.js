// Socket.IO backend whose "/calls" middleware refuses every connection with
// the message in REJECT_MESSAGE and, when REJECT_DATA is set, that JSON as data.
import { announce, requestedPort } from './lib/harness.js';
import { createBackend } from './lib/socketio-backend.js';

const { server } = createBackend({
  middleware: (socket, next) => {
    const err = new Error(process.env.REJECT_MESSAGE ?? 'Authentication error: invalid token');
    if (process.env.REJECT_DATA) err.data = JSON.parse(process.env.REJECT_DATA);
    next(err);
  },
});
server.listen(requestedPort(), '127.0.0.1', () => announce(server.address().port));
