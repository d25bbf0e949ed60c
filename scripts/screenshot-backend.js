#!/usr/bin/env node
// A loopback stand-in for the backend and the model host, for scripts/screenshots
// (run on its own), scripts/livecall-screenshots.js and
// scripts/settings-screenshots.js (which require it).
//   GET /auth/user            the profile of a signed-in user on the Pro plan
//   GET /usage                the account's usage, within its limits
//   POST /feedback            accepted (201)
//   GET /avatar.svg           the user's picture
//   GET /hang/auth/user       never answers (the profile keeps loading)
//   GET /models/resolve/main/<file>   the speech-model file given as argv[2], if any
// A path may start with switches that change the answers below them, in any order:
//   /free   the profile has no plan (the free plan, with the upgrade prompt)
//   /over   the usage is over two of its limits, and POST /feedback fails with 503
// so a backend address of http://127.0.0.1:<port>/free/over gives both.
// Anything else is 404. Prints "LISTENING <port>" once it listens.
'use strict';
const fs = require('fs');
const http = require('http');

function profile(options, origin) {
    const user = {
        id: 'user-42',
        email: 'ada@example.com',
        full_name: 'Ada Lovelace',
        phone: '+44 20 7946 0958',
        created_at: '2023-03-14T09:26:53Z',
        avatar_url: `${origin}/avatar.svg`,
        subscription_status: 'active',
    };
    if (!options.free)
        user.plan_type = 'PRO';
    return JSON.stringify({ profile: user });
}

function usage(options) {
    const period = { start: '2025-01-01T00:00:00Z', end: '2025-02-01T00:00:00Z' };
    const figures = options.over
        ? {
            standard_messages: { used: 512, limit: 500, remaining: -12 },
            premium_messages: { used: 75, limit: 50, remaining: -25 },
            zudi_minutes: { used: 118, limit: 120, remaining: 2 },
        }
        : {
            standard_messages: { used: 128, limit: 500, remaining: 372 },
            premium_messages: { used: 1, limit: 1000, remaining: 999 },
            zudi_minutes: { used: 42, limit: 120, remaining: 78 },
        };
    return JSON.stringify({ success: true, usage: { ...figures, billing_period: period },
                            timestamp: new Date().toISOString() });
}

const avatar = `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">
<rect width="120" height="120" fill="#5b6ee1"/>
<circle cx="60" cy="46" r="22" fill="#f2d4b6"/>
<path d="M18 120c4-26 22-40 42-40s38 14 42 40z" fill="#2f3a8f"/>
<path d="M36 44c0-18 10-28 24-28s26 10 24 30c-6-10-14-14-24-14s-18 4-24 12z" fill="#3b2a20"/>
</svg>`;

function notFound(request, response) {
    response.writeHead(404, { 'Content-Type': 'application/json' });
    response.end('{"error":"not found"}');
}

function json(response, status, body) {
    response.writeHead(status, { 'Content-Type': 'application/json' });
    response.end(body);
}

// A server answering the requests above; whatever else comes goes to `otherwise`.
function createBackend(modelFile, otherwise = notFound) {
    return http.createServer((request, response) => {
        let path = request.url.split('?')[0];
        const options = {};
        for (;;) {
            const switchName = ['free', 'over'].find((name) => path.startsWith(`/${name}/`));
            if (!switchName)
                break;
            options[switchName] = true;
            path = path.slice(switchName.length + 1);
        }
        const origin = `http://${request.headers.host}`;
        if (path === '/hang/auth/user')
            return; // left open until the app gives up
        if (path === '/auth/user' && request.method === 'GET')
            return json(response, 200, profile(options, origin));
        if (path === '/usage' && request.method === 'GET')
            return json(response, 200, usage(options));
        if (path === '/feedback' && request.method === 'POST') {
            request.resume();
            request.on('end', () => {
                if (options.over)
                    return json(response, 503, '{"message":"Service Unavailable"}');
                const now = new Date().toISOString();
                json(response, 201, JSON.stringify({ success: true, timestamp: now, data: {
                    id: 'fb-1', userId: 'user-42', category: 'other', message: '', createdAt: now, updatedAt: now } }));
            });
            return;
        }
        if (path === '/avatar.svg') {
            response.writeHead(200, { 'Content-Type': 'image/svg+xml' });
            response.end(avatar);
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
