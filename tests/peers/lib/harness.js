// Shared plumbing for the loopback peers the C++ tests start (tests/support/peerprocess.h).
//
// A peer listens on 127.0.0.1 on the port given by PORT (0 = any free port), then
// prints "LISTENING <port>" on stdout. It reports what it sees as one JSON object
// per line ("EVENT {...}") and takes commands as one JSON object per line on stdin.
import readline from 'node:readline';

export function announce(port) {
  process.stdout.write(`LISTENING ${port}\n`);
}

export function report(kind, data = {}) {
  process.stdout.write(`EVENT ${JSON.stringify({ kind, ...data })}\n`);
}

export function onCommand(handler) {
  const rl = readline.createInterface({ input: process.stdin });
  rl.on('line', async (line) => {
    line = line.trim();
    if (!line) return;
    let cmd;
    try {
      cmd = JSON.parse(line);
    } catch (e) {
      report('bad-command', { line });
      return;
    }
    try {
      await handler(cmd);
      report('done', { id: cmd.id ?? null });
    } catch (e) {
      report('command-failed', { id: cmd.id ?? null, error: String(e) });
    }
  });
  // The test closing our stdin means it is gone: do not linger.
  rl.on('close', () => process.exit(0));
}

export function requestedPort() {
  return Number(process.env.PORT ?? 0);
}
