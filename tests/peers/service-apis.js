// Loopback stand-ins for the outside APIs the agent's service tools call, one
// service per process: node service-apis.js <brave|resend|firecrawl|notion>
//
// Each speaks its API's paths, key header and reply shapes (Brave Search API
// web/local, Resend emails, Firecrawl v1, Notion 2022-06-28) and answers every
// known path with a plausible default built from the request. A request
// without the service's key header gets the service's own 401 (Notion also
// refuses a request without "Notion-Version" with its 400). When the request's
// Accept-Encoding names gzip, the answer is gzipped.
//
// Reports (EVENT lines):
//   request {method, url, path, query: [[name, value]...], headers: {lower-case name: value},
//            body, json}      every request: url and path exactly as received
//                             (path without the query), query decoded in order,
//                             body as text, json its parse (null when not JSON)
//
// Commands (stdin, one JSON object a line, {"cmd": ...}):
//   answer {method, path, status, json, text, headers, gzip, delayMs, drop, once,
//           redirectTo, padTo, chunked}
//       answer requests to exactly this path as received (and method, when given)
//       with status (default 200) and json, text or base64 (raw bytes); without
//       any of the four, with the service's own answer to the request; gzip
//       false never compresses; delayMs waits first; drop "before"
//       closes the connection without an answer, drop "body" sends the headers
//       and half the body, then closes; once: only the next request. Later
//       answers for the same path go first.
//       redirectTo: an origin ("http://127.0.0.1:<port>") or "self" (this
//       fake's own): a redirect (status default 307) to the same path and query
//       there. padTo: blanks are added after the body up to this many bytes
//       before it is compressed (JSON stays valid: with gzip, a small answer
//       that inflates to padTo bytes; with gzip false, an oversized plain one).
//       chunked: no Content-Length, the body goes in chunks.
//   clear {}             forget every scripted answer
//   ping {}              nothing: its "done" comes after the events of every
//                        request seen before it
import http from 'node:http';
import zlib from 'node:zlib';
import { randomUUID } from 'node:crypto';
import { announce, onCommand, report, requestedPort } from './lib/harness.js';

const service = process.argv[2];
const services = { brave, resend, firecrawl, notion };
if (!services[service]) {
  process.stderr.write(`unknown service ${service}; one of ${Object.keys(services).join(', ')}\n`);
  process.exit(2);
}

const NOW = '2025-06-01T14:03:00.000Z';
let scripted = [];

// ---------------------------------------------------------------- Brave Search

function brave(req) {
  const token = req.headers['x-subscription-token'];
  if (!token) {
    return reply(401, {
      type: 'ErrorResponse',
      error: { id: randomUUID(), status: 401, code: 'SUBSCRIPTION_TOKEN_INVALID', detail: 'The provided subscription token is invalid.', meta: { component: 'authentication' } },
      time: 1748786580,
    });
  }
  const q = first(req.query, 'q');
  const count = Number(first(req.query, 'count') ?? 20);
  if (req.method === 'GET' && req.path === '/res/v1/web/search') {
    if (count > 20) {
      return reply(422, {
        type: 'ErrorResponse',
        error: { id: randomUUID(), status: 422, code: 'VALIDATION', detail: 'Unable to validate request parameter(s)', meta: { errors: [{ loc: ['query', 'count'], msg: 'ensure this value is less than or equal to 20' }] } },
        time: 1748786580,
      });
    }
    if (first(req.query, 'result_filter') === 'locations') {
      return reply(200, {
        type: 'search',
        query: { original: q },
        mixed: { type: 'mixed', main: [{ type: 'locations', all: true }] },
        locations: {
          type: 'locations',
          results: ['loc1AAAAAAAA=', 'loc2BBBBBBBB='].slice(0, Math.max(count, 0)).map((id, i) => ({
            type: 'location_result', id, title: ['Blue Bottle Coffee', 'Sightglass Coffee'][i], coordinates: [37.78 + i / 100, -122.41],
          })),
        },
      });
    }
    const pages = [
      { title: `${q} - Wikipedia`, url: 'https://en.wikipedia.org/wiki/Acme', description: `An overview of <strong>${q}</strong>.` },
      { title: `${q} pricing`, url: 'https://acme.example/pricing', description: 'Plans and prices.' },
    ];
    return reply(200, {
      type: 'search',
      query: { original: q, more_results_available: true },
      web: { type: 'search', family_friendly: true, results: pages.slice(0, Math.max(count, 0)).map((p) => ({ type: 'search_result', ...p, language: 'en' })) },
    });
  }
  if (req.method === 'GET' && req.path === '/res/v1/local/pois') {
    return reply(200, {
      type: 'local_pois',
      results: all(req.query, 'ids').map((id, i) => ({
        type: 'location_result',
        id,
        title: ['Blue Bottle Coffee', 'Sightglass Coffee'][i % 2],
        url: 'https://bluebottlecoffee.com',
        postal_address: { type: 'PostalAddress', displayAddress: '66 Mint St, San Francisco, CA 94103', streetAddress: '66 Mint St', addressLocality: 'San Francisco', addressRegion: 'CA', postalCode: '94103', country: 'US' },
        contact: { telephone: '+1 510-653-3394' },
        rating: { ratingValue: 4.5, bestRating: 5.0, reviewCount: 1234 },
        opening_hours: { current_day: [{ abbr_name: 'Sun', full_name: 'Sunday', opens: '07:00', closes: '18:00' }] },
        coordinates: [37.782, -122.407],
        categories: ['Coffee'],
        price_range: '$$',
      })),
    });
  }
  if (req.method === 'GET' && req.path === '/res/v1/local/descriptions') {
    return reply(200, {
      type: 'local_descriptions',
      results: all(req.query, 'ids').map((id) => ({ type: 'local_description', id, description: '### Overview\nA roastery cafe known for single-origin pour-overs.' })),
    });
  }
  return reply(404, { type: 'ErrorResponse', error: { status: 404, code: 'NOT_FOUND', detail: 'Not found' } });
}

// ---------------------------------------------------------------- Resend

function resend(req) {
  if (!/^Bearer .+/.test(req.headers.authorization ?? '')) {
    return reply(401, { statusCode: 401, message: 'Missing API key in the authorization header. Include the following header Authorization: Bearer YOUR_API_KEY in the request.', name: 'missing_api_key' });
  }
  if (req.method === 'POST' && req.path === '/emails') {
    for (const field of ['from', 'to', 'subject']) {
      if (!req.json || req.json[field] === undefined) {
        return reply(422, { statusCode: 422, message: `Missing \`${field}\` field.`, name: 'missing_required_field' });
      }
    }
    return reply(200, { id: randomUUID() });
  }
  return reply(404, { statusCode: 404, message: 'The requested endpoint does not exist.', name: 'not_found' });
}

// ---------------------------------------------------------------- Firecrawl

function firecrawl(req) {
  if (!/^Bearer .+/.test(req.headers.authorization ?? '')) {
    return reply(401, { success: false, error: 'Unauthorized: Invalid token' });
  }
  const body = req.json ?? {};
  if (req.method === 'POST' && req.path === '/v1/scrape') {
    const formats = Array.isArray(body.formats) ? body.formats : ['markdown'];
    const data = {
      metadata: { title: 'Example Domain', description: 'Illustrative examples.', language: 'en', sourceURL: body.url, url: body.url, statusCode: 200, ogLocaleAlternate: [] },
    };
    if (formats.includes('markdown')) data.markdown = '# Example Domain\n\nThis domain is for use in illustrative examples.';
    if (formats.includes('html')) data.html = '<h1>Example Domain</h1>';
    if (formats.includes('rawHtml')) data.rawHtml = '<html><body><h1>Example Domain</h1></body></html>';
    if (formats.includes('links')) data.links = ['https://www.iana.org/domains/example'];
    return reply(200, { success: true, data });
  }
  if (req.method === 'POST' && req.path === '/v1/map') {
    const base = String(body.url ?? '').replace(/\/$/, '');
    return reply(200, { success: true, links: [base, `${base}/about`, `${base}/pricing`].slice(0, body.limit ?? 3) });
  }
  if (req.method === 'POST' && req.path === '/v1/search') {
    const hits = [
      { url: 'https://acme.example/', title: 'Acme Corp', description: 'Acme makes everything.' },
      { url: 'https://news.example/acme', title: 'Acme raises prices', description: 'A report.' },
    ].slice(0, body.limit ?? 2);
    if (body.scrapeOptions) for (const hit of hits) hit.markdown = `# ${hit.title}\n\nPage content.`;
    return reply(200, { success: true, data: hits });
  }
  return reply(404, { success: false, error: 'Not found' });
}

// ---------------------------------------------------------------- Notion

const richText = (text) => [{ type: 'text', text: { content: text, link: null }, annotations: { bold: false, italic: false, strikethrough: false, underline: false, code: false, color: 'default' }, plain_text: text, href: null }];
const partial = (id) => ({ object: 'user', id });

function notionPage(id, parent = { type: 'workspace', workspace: true }, title = 'Acme account plan') {
  return {
    object: 'page', id, created_time: NOW, last_edited_time: NOW, created_by: partial('u-bot'), last_edited_by: partial('u-bot'),
    cover: null, icon: null, parent, archived: false, in_trash: false,
    properties: parent.type === 'database_id'
      ? {
          Name: { id: 'title', type: 'title', title: richText(title) },
          Stage: { id: 'st1', type: 'select', select: { id: 's1', name: 'Proposal', color: 'blue' } },
          Amount: { id: 'am1', type: 'number', number: 12000 },
          Signed: { id: 'sg1', type: 'checkbox', checkbox: false },
          Notes: { id: 'no1', type: 'rich_text', rich_text: richText('Budget approved') },
          Owner: { id: 'ow1', type: 'people', people: [] },
        }
      : { title: { id: 'title', type: 'title', title: richText(title) } },
    url: `https://www.notion.so/${String(id).replace(/-/g, '')}`,
    public_url: null,
  };
}

function notionDatabase(id) {
  return {
    object: 'database', id, created_time: NOW, last_edited_time: NOW, created_by: partial('u-bot'), last_edited_by: partial('u-bot'),
    title: richText('Deals'), description: richText('Open opportunities'), icon: null, cover: null,
    properties: {
      Name: { id: 'title', name: 'Name', type: 'title', title: {} },
      Amount: { id: 'am1', name: 'Amount', type: 'number', number: { format: 'dollar' } },
      Stage: { id: 'st1', name: 'Stage', type: 'select', select: { options: [{ id: 's1', name: 'Proposal', color: 'blue' }] } },
    },
    parent: { type: 'page_id', page_id: 'p-root' }, url: `https://www.notion.so/${id}`, archived: false, in_trash: false, is_inline: false, public_url: null,
  };
}

const botUser = { object: 'user', id: 'u-bot', name: 'Lumenquay', avatar_url: null, type: 'bot', bot: { owner: { type: 'workspace', workspace: true }, workspace_name: 'Acme' } };
const personUser = (id) => ({ object: 'user', id, name: 'Ada Lovelace', avatar_url: 'https://s3.example/ada.png', type: 'person', person: { email: 'ada@acme.example' } });
const list = (results, type) => ({ object: 'list', results, next_cursor: null, has_more: false, type, [type]: {} });

function notionComment(id, pageId, text) {
  return {
    object: 'comment', id, parent: { type: 'page_id', page_id: pageId }, discussion_id: 'd-1', created_time: NOW, last_edited_time: NOW,
    created_by: partial('u-ada'), rich_text: richText(text),
  };
}

function notion(req) {
  if (!/^Bearer .+/.test(req.headers.authorization ?? '')) {
    return reply(401, { object: 'error', status: 401, code: 'unauthorized', message: 'API token is invalid.', request_id: randomUUID() });
  }
  if (!req.headers['notion-version']) {
    return reply(400, { object: 'error', status: 400, code: 'missing_version', message: 'Notion-Version header failed validation: Notion-Version header should be defined, instead was `undefined`.', request_id: randomUUID() });
  }
  const segments = req.path.split('/').slice(1).map(decodeURIComponent);
  const body = req.json ?? {};
  const [v1, kind, id, sub] = segments;
  if (v1 !== 'v1') return invalidUrl();
  if (segments.length > 4) return invalidUrl();
  if (req.method === 'POST' && kind === 'search' && segments.length === 2) {
    return reply(200, list([notionPage('p-1'), notionDatabase('db-1')], 'page_or_database'));
  }
  if (kind === 'pages' && segments.length === 3) {
    if (req.method === 'GET') return reply(200, notionPage(id, { type: 'database_id', database_id: 'db-1' }));
    if (req.method === 'PATCH') return reply(200, { ...notionPage(id), archived: body.archived ?? false, last_edited_time: '2025-06-01T14:05:00.000Z' });
  }
  if (req.method === 'POST' && kind === 'pages' && segments.length === 2) {
    const parent = body.parent?.page_id ? { type: 'page_id', page_id: body.parent.page_id } : { type: 'database_id', database_id: body.parent?.database_id };
    const title = body.properties?.Name?.title?.[0]?.text?.content ?? body.properties?.title?.title?.[0]?.text?.content ?? '';
    return reply(200, notionPage('p-new', parent, title));
  }
  if (kind === 'databases' && req.method === 'GET' && segments.length === 3) return reply(200, notionDatabase(id));
  if (kind === 'databases' && req.method === 'POST' && sub === 'query') {
    return reply(200, list([notionPage('p-1', { type: 'database_id', database_id: id }), notionPage('p-2', { type: 'database_id', database_id: id }, 'Globex renewal')], 'page_or_database'));
  }
  if (kind === 'users' && req.method === 'GET') {
    if (segments.length === 2) return reply(200, list([personUser('u-ada'), botUser], 'user'));
    if (segments.length === 3) return reply(200, id === 'me' ? botUser : personUser(id));
  }
  if (kind === 'comments' && segments.length === 2) {
    if (req.method === 'GET') {
      const blockId = first(req.query, 'block_id');
      if (!blockId) return reply(400, { object: 'error', status: 400, code: 'validation_error', message: 'body failed validation: block_id should be defined.' });
      return reply(200, list([notionComment('c-1', blockId, 'Send the proposal Friday')], 'comment'));
    }
    if (req.method === 'POST') return reply(200, notionComment('c-new', body.parent?.page_id, body.rich_text?.[0]?.text?.content ?? ''));
  }
  if (kind === 'blocks' && sub === 'children' && req.method === 'PATCH') {
    const children = Array.isArray(body.children) ? body.children : [];
    return reply(200, list(children.map((child, i) => ({
      object: 'block', id: `b-${i + 1}`, parent: { type: 'page_id', page_id: id }, created_time: NOW, last_edited_time: NOW,
      has_children: false, archived: false, type: child.type ?? 'paragraph', [child.type ?? 'paragraph']: child[child.type] ?? {},
    })), 'block'));
  }
  return invalidUrl();

  function invalidUrl() {
    return reply(400, { object: 'error', status: 400, code: 'invalid_request_url', message: 'Invalid request URL.' });
  }
}

// ---------------------------------------------------------------- plumbing

function reply(status, json) {
  return { status, json };
}

function first(query, name) {
  return query.find(([key]) => key === name)?.[1];
}

function all(query, name) {
  return query.filter(([key]) => key === name).map(([, value]) => value);
}

function parseQuery(search) {
  if (!search) return [];
  return search.split('&').filter(Boolean).map((item) => {
    const at = item.indexOf('=');
    const decode = (text) => decodeURIComponent(text.replace(/\+/g, ' '));
    return at < 0 ? [decode(item), ''] : [decode(item.slice(0, at)), decode(item.slice(at + 1))];
  });
}

// A body padded with blanks, compressed when asked. Compressing hundreds of
// megabytes would take the peer seconds, so the padding is made of one
// compressed mebibyte of blanks repeated: each piece is flushed whole, which
// leaves the stream byte-aligned with nothing carried from one piece to the next.
const MiB = 1024 * 1024;
const blanks = Buffer.alloc(MiB, 0x20);
const fullFlush = { finishFlush: zlib.constants.Z_FULL_FLUSH };
let compressedBlanks = null;
function padded(payload, size, gzip) {
  const head = Buffer.alloc(Math.min(size, Math.max(MiB, payload.length)), 0x20);
  payload.copy(head);
  const whole = Math.floor((size - head.length) / MiB);
  const tail = blanks.subarray(0, size - head.length - whole * MiB);
  if (!gzip) return Buffer.concat([head, ...Array(whole).fill(blanks), tail]);

  compressedBlanks ??= zlib.deflateRawSync(blanks, fullFlush);
  let crc = zlib.crc32(head);
  for (let i = 0; i < whole; i++) crc = zlib.crc32(blanks, crc);
  crc = zlib.crc32(tail, crc);
  const trailer = Buffer.alloc(8);
  trailer.writeUInt32LE(crc >>> 0, 0);
  trailer.writeUInt32LE(size % 2 ** 32, 4);
  return Buffer.concat([
    Buffer.from([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff]),
    zlib.deflateRawSync(head, fullFlush),
    ...Array(whole).fill(compressedBlanks),
    zlib.deflateRawSync(tail),
    trailer,
  ]);
}

const server = http.createServer((request, response) => {
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', async () => {
    const text = Buffer.concat(chunks).toString('utf8');
    let json = null;
    try {
      json = text ? JSON.parse(text) : null;
    } catch {
      json = null;
    }
    const url = request.url;
    const at = url.indexOf('?');
    const req = {
      method: request.method,
      url,
      path: at < 0 ? url : url.slice(0, at),
      query: parseQuery(at < 0 ? '' : url.slice(at + 1)),
      headers: request.headers,
      body: text,
      json,
    };
    report('request', req);

    const index = scripted.findIndex((s) => s.path === req.path && (!s.method || s.method === req.method));
    let answer;
    if (index >= 0) {
      answer = scripted[index];
      if (answer.once) scripted.splice(index, 1);
      if (answer.redirectTo !== undefined) {
        const origin = answer.redirectTo === 'self' ? `http://127.0.0.1:${server.address().port}` : answer.redirectTo;
        answer = { status: 307, text: '', gzip: false, ...answer, headers: { location: origin + req.url, ...(answer.headers ?? {}) } };
      } else if (answer.status === undefined && answer.json === undefined && answer.text === undefined && answer.base64 === undefined) {
        const own = services[service](req);
        answer = { ...answer, status: own.status, json: own.json };
      }
    } else {
      answer = services[service](req);
    }
    if (answer.delayMs) await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
    if (answer.drop === 'before') {
      request.socket.destroy();
      return;
    }

    let payload = answer.base64 !== undefined
      ? Buffer.from(answer.base64, 'base64')
      : Buffer.from(answer.text ?? (answer.json === undefined ? '' : JSON.stringify(answer.json)), 'utf8');
    const headers = { 'content-type': answer.json !== undefined ? 'application/json; charset=utf-8' : 'text/plain; charset=utf-8', ...(answer.headers ?? {}) };
    const gzip = answer.gzip !== false && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '');
    if (answer.padTo > payload.length) {
      payload = padded(payload, answer.padTo, gzip);
    } else if (gzip) {
      payload = zlib.gzipSync(payload);
    }
    if (gzip) headers['content-encoding'] = 'gzip';
    if (!answer.chunked) headers['content-length'] = String(payload.length);
    response.writeHead(answer.status ?? 200, headers);
    if (answer.drop === 'body') {
      response.write(payload.subarray(0, Math.floor(payload.length / 2)), () => request.socket.destroy());
      return;
    }

    response.end(payload);
  });
});

onCommand((cmd) => {
  if (cmd.cmd === 'answer') {
    scripted.unshift({ ...cmd });
  } else if (cmd.cmd === 'clear') {
    scripted = [];
  } else if (cmd.cmd === 'ping') {
    // Answered in order: the events before it are out.
  } else {
    throw new Error(`unknown command ${cmd.cmd}`);
  }
});

server.listen(requestedPort(), '127.0.0.1', () => announce(server.address().port));
