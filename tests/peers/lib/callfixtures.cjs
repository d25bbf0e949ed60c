// The call history the backend doubles serve on GET /calls: fixed calls for
// the tests, generated ones of realistic size for screenshots and benches,
// and the reply bodies, good and bad. CommonJS, so that scripts/ can require
// it as well as the ESM peers.
'use strict';

// Three calls that show every shape a call takes: a full one with transcript
// (a JSON document in text form), summary with action items and a
// conversation; an outbound one with a plain transcript and only
// zudi_duration; and a failed one with neither transcript nor summary.
function validCalls() {
  return [
    {
      id: 'call-renewal-001',
      user_id: 'user-42',
      direction: 'inbound',
      status: 'completed',
      created_at: '2024-05-01T14:03:07.123456Z',
      updated_at: '2024-05-01T14:40:12Z',
      last_saved: '2024-05-01T14:40:12Z',
      transcription: {
        id: 'tr-1',
        text: JSON.stringify({ fullText: '  Renewal call with Acme: two-year term at twelve percent off.  ' }),
        duration: '36:45',
        confidence: 0.93,
        segments: [
          { id: 'seg-1', text: 'Thanks for making time today.', start_time: 0.0, end_time: 2.4, speaker: 'Dana', confidence: 0.95 },
          { text: 'Of course.', speaker: 'You' },
        ],
        created_at: '2024-05-01T14:40:00Z',
      },
      summary: {
        id: 'sum-1',
        content: 'The customer is open to a two-year term.',
        key_points: ['Forty seats active', 'Legal must approve the data processing terms'],
        action_items: ['Send the two-year quote', 'Review the data processing terms', 'Share the Berlin start dates'],
        sentiment: 'positive',
        created_at: '2024-05-01T14:41:00Z',
      },
      messages: [
        { id: 'm-1', content: 'What did they say about pricing?', type: 'user', timestamp: '2024-05-01T14:10:00Z' },
        {
          id: 'm-2',
          content: 'A two-year term takes twelve percent off.',
          type: 'assistant',
          timestamp: '2024-05-01T14:10:03Z',
          metadata: { tool_calls: ['search_notes'], processing_time: 1.2, confidence: 0.9 },
        },
      ],
      message_count: 2,
      duration_seconds: 2205,
      duration: '36:45',
    },
    {
      id: 'call-outreach-002',
      user_id: 'user-42',
      direction: 'outbound',
      status: 'in_progress',
      created_at: '2024-05-02T09:15:00Z',
      updated_at: '2024-05-02T09:20:00Z',
      transcription: { text: 'Quick intro about the analytics add-on and a follow-up next week.' },
      messages: [],
      message_count: 0,
      zudi_duration: 125,
    },
    {
      id: 'call-failed-003',
      user_id: 'user-42',
      direction: 'inbound',
      status: 'failed',
      created_at: '2024-04-28T17:45:30+02:00',
      updated_at: '2024-04-28T17:46:00+02:00',
      messages: [],
      message_count: 0,
      decryption_error: 'key unavailable',
    },
  ];
}

const speakers = ['Dana', 'You', 'Priya', 'Sam', 'Lee'];
const sentences = [
  'Thanks for making time today, we are reviewing the renewal before the end of the quarter.',
  'I have the usage report here: forty seats active and the analytics add-on is used every week.',
  'Procurement asked whether a two-year term would change the price.',
  'A two-year term takes twelve percent off, and we can lock the current seat price.',
  'Could you also include onboarding for the new Berlin team? They start in March.',
  'Is the data processing addendum part of this renewal?',
  'Yes, I will add two onboarding sessions to the quote and send it by Friday.',
  'If legal approves the data processing terms, we can sign before the thirty-first.',
  'Let us schedule a check-in with finance about the invoicing schedule.',
  'Support response times improved after the new escalation path.',
  'We should revisit the security questionnaire before the audit.',
];
const statuses = ['completed', 'completed', 'completed', 'in_progress', 'failed'];
const actionItems = [
  'Send the two-year quote with onboarding sessions',
  'Review the data processing terms with legal',
  'Share the Berlin team start dates',
  'Book the finance check-in',
  'Update the security questionnaire',
];

// A small deterministic generator, so that a fixture of a given size is the
// same on every run.
function random(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
}

function transcript(next, bytes) {
  const lines = [];
  let size = 0;
  while (size < bytes) {
    const line = `${speakers[Math.floor(next() * speakers.length)]}: ${sentences[Math.floor(next() * sentences.length)]}`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n');
}

// count calls, newest first, spread over the past days before `now`, each
// with a transcript of about transcriptBytes (2-6 KB by default).
function generateCalls(count, now = new Date(), { seed = 7, transcriptBytes } = {}) {
  const next = random(seed);
  const calls = [];
  let at = now.getTime() - 20 * 60 * 1000;
  for (let i = 0; i < count; i++) {
    at -= Math.floor((1 + next() * 20) * 60 * 60 * 1000);
    const created = new Date(at);
    const seconds = Math.floor(60 + next() * 3600);
    const items = actionItems.slice(0, Math.floor(next() * 4));
    let text = transcript(next, transcriptBytes ?? Math.floor(2048 + next() * 4096));
    // A word only some calls hold, to search for.
    if (i % 6 === 2)
      text += '\nPriya: The pilot in the Lisbon office went well; they want ten more seats.';
    const call = {
      id: `call-${String(i + 1).padStart(5, '0')}`,
      user_id: 'user-42',
      direction: next() < 0.5 ? 'inbound' : 'outbound',
      status: statuses[Math.floor(next() * statuses.length)],
      created_at: created.toISOString(),
      updated_at: new Date(at + seconds * 1000).toISOString(),
      transcription: { text },
      summary: {
        content: sentences[Math.floor(next() * sentences.length)],
        key_points: [sentences[Math.floor(next() * sentences.length)]],
        action_items: items,
      },
      messages: [],
      message_count: Math.floor(next() * 12),
      duration_seconds: seconds,
    };
    calls.push(call);
  }
  return calls;
}

// A call whose sheet has everything at length: a long transcript, a summary
// with five action items and many key points, and a long conversation.
function longCall(now = new Date()) {
  const next = random(11);
  // The newest call, so that it heads the table.
  const at = new Date(now.getTime() - 65 * 60 * 1000);
  const messages = [];
  for (let i = 0; i < 14; i++) {
    messages.push({
      id: `msg-${i + 1}`,
      content: i % 2 === 0 ? `What was decided about ${['pricing', 'onboarding', 'legal review', 'the pilot', 'invoicing', 'seats', 'support'][i / 2]}?`
                           : sentences[Math.floor(next() * sentences.length)] + ' ' + sentences[Math.floor(next() * sentences.length)],
      type: i % 2 === 0 ? 'user' : 'assistant',
      timestamp: new Date(at.getTime() + i * 60 * 1000).toISOString().replace(/\.\d{3}Z$/, 'Z'),
    });
  }
  return {
    id: 'call-long-4f1c9e2a-7b3d-4c55-9a0e-2f6d8b1e7c43',
    user_id: 'user-42',
    direction: 'outbound',
    status: 'completed',
    created_at: at.toISOString(),
    updated_at: new Date(at.getTime() + 3725 * 1000).toISOString(),
    transcription: { text: transcript(next, 9000), duration: '1:02:05' },
    summary: {
      content: 'Renewal call with Acme: the customer is open to a two-year term at a 12% discount, wants onboarding for the new Berlin team, and aims to sign before month end pending legal review.',
      key_points: [
        'Forty seats active; the analytics add-on is used weekly',
        'A two-year term takes 12% off and locks the seat price',
        'Onboarding for the Berlin team starting in March',
        'Legal must approve the data processing terms',
      ],
      action_items: [
        'Send the two-year quote with onboarding sessions',
        'Review the data processing terms with legal',
        'Share the Berlin team start dates',
        'Book the finance check-in about the invoicing schedule',
        'Update the security questionnaire before the audit',
      ],
      sentiment: 'positive',
    },
    messages,
    message_count: messages.length,
    duration_seconds: 3725,
  };
}

// A call as the backend stores it when its session ends: no transcript or
// summary yet, known by its id and the time it was created.
function storedCall({ id, created_at }) {
  return {
    id,
    user_id: 'user-42',
    direction: 'outbound',
    status: 'completed',
    created_at,
    updated_at: created_at,
    messages: [],
    message_count: 0,
  };
}

const timestamp = '2024-05-03T08:00:00Z';

// The reply bodies by fixture name (text; "hang" and "drop" have none).
function replyFor(name, calls) {
  const body = (object) => JSON.stringify(object);
  switch (name) {
    case 'valid':
      return { status: 200, body: body({ success: true, data: calls, count: calls.length, userId: 'user-42', timestamp }) };
    case 'empty':
      return { status: 200, body: body({ success: true, data: [], count: 0, userId: 'user-42', timestamp }) };
    case 'successFalse':
      return { status: 200, body: body({ success: false, error: 'Database temporarily unavailable', timestamp }) };
    case 'successFalseNoError':
      return { status: 200, body: body({ success: false, timestamp }) };
    case 'noData':
      return { status: 200, body: body({ success: true, timestamp }) };
    case 'missingTimestamp':
      return { status: 200, body: body({ success: true, data: calls }) };
    case 'durationNumber': {
      const bad = calls.map((call, i) => (i === 1 ? { ...call, duration: 125 } : call));
      return { status: 200, body: body({ success: true, data: bad, timestamp }) };
    }
    case 'nonJson':
      return { status: 502, body: '<html><body>Bad gateway</body></html>', contentType: 'text/html' };
    case 'unauthorized':
      return { status: 401, body: body({ success: false, error: 'Invalid or expired token', timestamp }) };
    default:
      return null;
  }
}

module.exports = { validCalls, generateCalls, longCall, storedCall, replyFor, timestamp };
