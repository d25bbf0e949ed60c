#!/usr/bin/env node
// A loopback stand-in for the backend and the model host, for scripts/screenshots
// (run on its own) and scripts/livecall-screenshots.js (which requires it).
//   GET /auth/user            the profile of a signed-in user
//   GET /hang/auth/user       never answers (the profile keeps loading)
//   GET /models/resolve/main/<file>   the speech-model file given as argv[2], if any
// Anything else is 404. Prints "LISTENING <port>" once it listens.
'use strict';
const fs = require('fs');
const http = require('http');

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
function createBackend(modelFile, otherwise = notFound) {
    return http.createServer((request, response) => {
        const path = request.url.split('?')[0];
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
