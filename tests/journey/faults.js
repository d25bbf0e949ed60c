// The faults of a real day, during one call: the backend restarting, the
// network dropping for 30 s while a tool's host stops answering, and the
// access token running out. After each the app is still usable (the call
// goes on, the chat answers) and nothing already shown is lost.
'use strict';
const { startPeer, expect, fail, sleep, retry } = require('./peers');
const { shotOfTheFailure, setUp, tearDown, signIn, integrations, addRemoteServer, startCall, log, begin } = require('./journey');

// What the call page holds now, as the user takes it away: the transcript
// and the conversation through their copy buttons (a list only makes the rows
// in view, so reading rows would miss the older ones).
async function shown(app) {
  await app.click('tab:Transcript');
  await app.click('copyTranscript');
  // The export's header lines (its time, the call's duration) move on.
  const lines = (text) => text.split('\n').filter((l) => l.trim() && !/^\*\*(Exported|Duration):\*\*/.test(l));
  const transcript = lines(await app.clipboard());
  await app.click('copyChat');
  const chat = lines(await app.clipboard());
  return { transcript, chat };
}

// Every line of `before` is still there (as many times), or has grown: the
// newest speaker's line takes what that speaker says next.
function missing(before, after) {
  const left = [...after];
  return before.filter((line) => {
    let at = left.indexOf(line);
    if (at < 0) at = left.findIndex((l) => l.startsWith(line));
    if (at < 0) return true;
    left.splice(at, 1);
    return false;
  });
}

async function nothingLost(app, before, what) {
  const after = await shown(app);
  const lost = [...missing(before.transcript, after.transcript), ...missing(before.chat, after.chat)];
  expect(lost.length === 0, `${what}: lost from the page: ${JSON.stringify(lost).slice(0, 400)}\n`
                            + `before: ${JSON.stringify(before)}\nafter: ${JSON.stringify(after)}`);
  expect(before.transcript.length > 0 && before.chat.length > 0, `${what}: nothing was shown before (${JSON.stringify(before).slice(0, 200)})`);
  return after;
}

// The call still works: new speech reaches the backend and comes back on the page.
async function stillUsable(peers, app, what) {
  const mark = peers.session.mark();
  const heard = await peers.session.received('clientTranscription', mark, 60000)
    .catch(() => fail(`${what}: no transcription reached the backend afterwards`));
  const text = heard.args[0].text;
  await app.click('tab:Transcript');
  await app.showsAny('segmentText', (t) => t === text, `${what}: the new transcription "${text}"`, 30000);
  const question = `Still there after ${what}?`;
  const chatMark = peers.session.mark();
  await app.type('chatInput', question);
  await app.click('sendButton');
  await peers.session.received('chatMessage', chatMark, 30000).catch(() => fail(`${what}: the chat question did not reach the agent`));
  await app.showsAny('bubbleText', (t) => t === `Echo: ${question}`, `${what}: the chat's answer`, 30000);
}

async function faults() {
  let peers;
  let stopSpeech = () => {};
  try {
    peers = await setUp();
    // The tokens the backend will issue on refresh are the ones the session accepts.
    await peers.session.command({ cmd: 'tokens', valid: ['acc-1', 'acc-2', 'acc-3', 'acc-4'] });
    const app = peers.launch();
    await signIn(peers, app);
    await integrations(peers, app, { remoteServer: false });
    // A remote server without sign-in, to die later.
    const flaky = await startPeer('mcp-sse-server.js');
    peers.extra = [flaky];
    await app.click('sidebarRow:Integrations');
    await addRemoteServer(peers, app, 'Flaky', `http://127.0.0.1:${flaky.port}/sse`);
    await app.click('sidebarRow:Zudi Control');
    const call = await startCall(peers, app);
    stopSpeech = call.stopSpeech;
    await app.click('tab:Transcript');
    await app.showsAny('segmentText', (t) => t === call.firstText, 'the first transcription');
    await stillUsable(peers, app, 'the start');
    let before = await shown(app);

    begin('the backend restarts mid-call');
    const port = peers.session.port;
    peers.session.child.kill('SIGKILL');
    await sleep(4000);
    peers.session = await startPeer('socketio-session.js', [], { VALID_TOKENS: 'acc-1,acc-2,acc-3,acc-4' }, port);
    await peers.session.command({ cmd: 'echo', speaker: 'Dana' });
    await peers.session.received('initializeSession', 0, 60000).catch(() => fail('the call did not set up its session again'));
    before = await nothingLost(app, before, 'the backend restart');
    await stillUsable(peers, app, 'the backend restart');
    before = await shown(app);

    begin('the network drops for 30 s while a tool host stops answering');
    await peers.brave.command({ cmd: 'answer', path: '/res/v1/web/search', delayMs: 180000, json: {}, once: true });
    await peers.session.command({ cmd: 'reply', on: 'chatMessage', event: 'chatResponse', once: true, args: [{
      success: true, content: 'Searching.', messageId: 'msg-slow', processingTime: 0.4,
      toolCalls: [{ toolZudiId: 'tz-slow', toolName: 'brave_web_search', args: { query: 'slow host', count: 1 } }] }] });
    await app.type('chatInput', 'Search the slow host');
    await app.click('sendButton');
    await app.shows('approvalTitle', (t) => t.length > 0, 'the approval card');
    const toolMark = peers.session.mark();
    const approvedAt = Date.now();
    await app.press('approveButton');
    await retry(async () => expect(peers.brave.events().some((e) => e.kind === 'request' && e.path === '/res/v1/web/search'
                                                                   && JSON.stringify(e.query).includes('slow host')), 'x'), 15000)
      .catch(() => fail('the search never reached its host'));
    before = await shown(app);
    peers.proxy.cut();
    await sleep(30000);
    before = await nothingLost(app, before, 'the network outage (while out)');
    peers.proxy.restore();
    before = await nothingLost(app, before, 'the network outage');
    // The tool's host never answered: the call fails with a time-out, and the agent is told so.
    const results = await peers.session.out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'tool-results',
                                                 'the timed-out tool\'s result', 90000, toolMark)
      .catch(() => fail('no result of the tool whose host timed out reached the agent'));
    const result = JSON.parse(results.slice(6)).results[0];
    expect(!result.success && /timed out/i.test(result.result), `the time-out is reported as one: ${results.slice(0, 300)}`);
    log(`the tool timed out after ${Math.round((Date.now() - approvedAt) / 1000)} s`);
    await stillUsable(peers, app, 'the network outage');
    before = await shown(app);

    begin('the access token runs out during the call');
    peers.backend.access.delete('acc-1');
    await peers.session.command({ cmd: 'tokens', valid: ['acc-2', 'acc-3', 'acc-4'], expired: ['acc-1'] });
    const refreshesBefore = peers.backend.requests.filter((r) => r.path === '/auth/refresh').length;
    await peers.session.command({ cmd: 'drop' });
    await retry(async () => expect(peers.backend.requests.filter((r) => r.path === '/auth/refresh').length > refreshesBefore, 'x'), 30000)
      .catch(() => fail('the app did not refresh its token'));
    before = await nothingLost(app, before, 'the token refresh');
    await stillUsable(peers, app, 'the token refresh');
    const accepted = peers.session.events().filter((e) => e.kind === 'middleware' || e.kind === 'connection');
    log(`session connections: ${accepted.length}`);

    begin('a remote MCP server dies while its tool runs');
    await peers.session.command({ cmd: 'reply', on: 'chatMessage', event: 'chatResponse', once: true, args: [{
      success: true, content: 'Running it.', messageId: 'msg-flaky', processingTime: 0.3,
      toolCalls: [{ toolZudiId: 'tz-flaky', toolName: 'mcp_flaky_slow', args: { ms: 60000 } }] }] });
    await app.type('chatInput', 'Run the slow one');
    await app.click('sendButton');
    await app.showsAny('approvalTitle', (t) => t === 'Permission Required', 'the approval card');
    const flakyMark = peers.session.mark();
    const callMark = flaky.mark();
    await app.press('approveButton');
    await retry(async () => expect(flaky.events(callMark).some((e) => e.kind === 'tool-call' && e.name === 'slow'), 'x'), 20000)
      .catch(() => fail('the remote server was not asked to run its tool'));
    before = await shown(app);
    await flaky.command({ cmd: 'stop' });
    const died = await peers.session.out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'tool-results',
                                              'the dead server\'s tool result', 60000, flakyMark)
      .catch(() => fail('no result of the tool whose server died reached the agent'));
    expect(!JSON.parse(died.slice(6)).results[0].success, `the dead server's call is an error: ${died.slice(0, 300)}`);
    before = await nothingLost(app, before, 'the remote server dying');
    await stillUsable(peers, app, 'the remote server dying');
    // Back again, it connects from the integrations screen.
    await flaky.command({ cmd: 'start' });
    await app.click('sidebarRow:Integrations');
    // The screen shows the connection in error: disconnect it and connect again.
    await retry(() => app.text('disconnectButton:Flaky').then(() => app.press('disconnectButton:Flaky'))
      .catch(() => app.press('cardDisconnect:Flaky')), 10000);
    await retry(() => app.press('connectButton:Flaky'), 15000);
    await retry(() => app.text('cardDisconnect:Flaky'), 30000).catch(async () => {
      await app.run('reveal customRow:Flaky', (l) => l.startsWith('AUTOMATION revealed') || l.startsWith('AUTOMATION missing'));
      fail('the server did not connect again');
    });
    await app.click('sidebarRow:Zudi Control');
    before = await nothingLost(app, before, 'reconnecting the remote server');

    begin('the call ends normally');
    const closing = peers.session.mark();
    await app.click('zudiButton');
    await app.click('confirmEndZudi');
    await peers.session.out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'disconnect', 'the session closed', 20000, closing)
      .catch(() => fail('the call\'s session stayed open after the call ended'));
  } catch (e) {
    await shotOfTheFailure();
    throw e;
  } finally {
    stopSpeech();
    for (const peer of peers?.extra ?? []) peer.stop();
    await tearDown(peers);
  }
}

module.exports = { faults };
