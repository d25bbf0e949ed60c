#!/usr/bin/env node
// A bad day for a live call, with the real binary against the backend double:
// the double is killed while speech goes on and started again on the same
// port; later the server ends the session. Prints what reached the backend and
// saves the call card at each step. Run by scripts/livecall-badday inside the
// test environment; not on its own.
//
// Usage: livecall-badday.js <app> <out dir> <model file> <speech wav> <theme> <WxH>
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const { sleep, startDouble, startBackend, startApp, retry } = require('./livecall-screenshots');

const [, outDir, , speech, theme, size] = process.argv.slice(2);
const tag = `${theme}-${size}`;

function loopSpeech() {
  let player = null;
  let stopped = false;
  const next = () => {
    if (stopped) return;
    player = spawn('paplay', ['-d', 'lq_mic_sink', speech], { stdio: 'ignore' });
    player.on('exit', () => { player = null; next(); });
  };
  next();
  return () => { stopped = true; if (player) player.kill(); };
}

const texts = (double) => double.out.seen.filter((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'received'
                                                      && JSON.parse(l.slice(6)).event === 'clientTranscription')
  .map((l) => JSON.parse(l.slice(6)).args[0].text);

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  let double = await startDouble();
  const port = double.port;
  await double.command({ cmd: 'echo', summary: 'none' });
  const backend = await startBackend(port);
  const backendUrl = `http://127.0.0.1:${backend.address().port}`;
  const app = startApp(backendUrl, theme);
  const stopSpeech = loopSpeech();
  let failed = false;
  try {
    await app.out.wait((l) => l === 'AUTOMATION ready', 'ready', 30000);
    await app.run(`resize ${size}`, (l) => l.startsWith('AUTOMATION resized'));
    const mark = double.mark();
    await retry(() => app.click('zudiButton'), 60000);
    await double.received('initializeSession', mark);
    await double.received('clientTranscription', mark);
    console.log(`texts before the outage: ${texts(double).length}`);

    // The backend goes away for 12 s while the call goes on.
    double.child.kill('SIGKILL');
    const keptFrom = app.out.seen.length;
    await sleep(6000);
    await app.shot(`badday-outage-${tag}.png`);
    await sleep(6000);
    const kept = app.out.seen.slice(keptFrom).filter((l) => l.startsWith('📝 Keeping a transcription')).length;
    console.log(`texts kept during the outage: ${kept}`);

    double = await startDouble(port);
    await double.command({ cmd: 'echo', summary: 'none' });
    await double.out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).event === 'clientTranscription',
                          'texts after the restart', 40000);
    await sleep(2000);
    const flushed = app.out.seen.slice(keptFrom).find((l) => l.startsWith('📤 Sending'));
    console.log(`after the restart: ${flushed ?? 'nothing flushed'}; the new backend has ${texts(double).length} texts`);
    await app.shot(`badday-restarted-${tag}.png`);

    // The server ends the session: the call pauses and says so.
    await double.command({ cmd: 'disconnect' });
    await app.out.wait((l) => l.startsWith('⏸️ [ZudiController] Call paused:'), 'the pause', 20000);
    await app.shot(`badday-session-ended-${tag}.png`);
    const mark2 = double.mark();
    await app.click('pauseButton');
    await double.received('initializeSession', mark2);
    await sleep(1500);
    await app.shot(`badday-resumed-${tag}.png`);
    for (const line of app.out.seen) {
      if (/Dropped|Session lost|Keeping a transcription|📤|⏸️|refused|No access token|No valid access token/.test(line))
        console.log(`app: ${line}`);
    }
  } catch (e) {
    console.error(`❌ ${e.message}`);
    failed = true;
  } finally {
    stopSpeech();
    await app.quit();
    backend.close();
    double.child.stdin.end();
    double.child.kill();
  }
  process.exit(failed ? 1 : 0);
})();
