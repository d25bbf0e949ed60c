#!/usr/bin/env node
// A loopback stand-in for the backend and the model host, for scripts/screenshots
// (run on its own) and scripts/livecall-screenshots.js (which requires it).
//   GET /auth/user            the profile of a signed-in user
//   GET /hang/auth/user       never answers (the profile keeps loading)
//   GET /calls                the call history: a long call and 50 more (tests/peers/lib/callfixtures.cjs)
//   GET /history-<case>/...   the same backend with the call history of one case:
//                             calls, empty, error (success false), hang (never answers)
//   GET /models/resolve/main/<file>   the speech-model file given as argv[2], if any
// Anything else is 404. Prints "LISTENING <port>" once it listens.
'use strict';
const fs = require('fs');
const http = require('http');
const path_ = require('path');
const callFixtures = require(path_.join(__dirname, '..', 'tests', 'peers', 'lib', 'callfixtures.cjs'));

const profile = JSON.stringify({
    profile: {
        id: 'user-42',
        email: 'ada@example.com',
        full_name: 'Ada Lovelace',
        plan_type: 'PRO',
        subscription_status: 'active',
    },
});

function notFound(request, response) {
    response.writeHead(404, { 'Content-Type': 'application/json' });
    response.end('{"error":"not found"}');
}

// A server answering the requests above; whatever else comes goes to `otherwise`.
// The call-history replies by case.
function answerCalls(historyCase, response) {
    if (historyCase === 'hang')
        return; // left open: the page keeps loading
    const now = new Date();
    const calls = [callFixtures.longCall(now), ...callFixtures.generateCalls(50, now)];
    const reply = callFixtures.replyFor({ calls: 'valid', empty: 'empty', error: 'successFalse' }[historyCase] ?? 'valid', calls);
    response.writeHead(reply.status, { 'Content-Type': reply.contentType ?? 'application/json' });
    response.end(reply.body);
}

function createBackend(modelFile, otherwise = notFound) {
    return http.createServer((request, response) => {
        let path = request.url.split('?')[0];
        let historyCase = 'calls';
        const scoped = /^\/history-([a-z]+)(\/.*)$/.exec(path);
        if (scoped) {
            historyCase = scoped[1];
            path = scoped[2];
        }
        if (path === '/calls' && request.method === 'GET')
            return answerCalls(historyCase, response);
        if (path === '/hang/auth/user')
            return; // left open until the app gives up
        if (path === '/auth/user') {
            response.writeHead(200, { 'Content-Type': 'application/json' });
            response.end(profile);
            return;
        }
        if (path.startsWith('/models/resolve/main/') && modelFile && fs.existsSync(modelFile)) {
            const data = fs.readFileSync(modelFile);
            response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': data.length });
            response.end(data);
            return;
        }
        otherwise(request, response);
    });
}

module.exports = { createBackend, notFound };

if (require.main === module) {
    const server = createBackend(process.argv[2] || '');
    server.listen(0, '127.0.0.1', () => {
        console.log(`LISTENING ${server.address().port}`);
    });
}
