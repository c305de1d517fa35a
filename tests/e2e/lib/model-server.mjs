// A scripted model on loopback that speaks the streamed Responses protocol
// Codex uses for a custom model provider (`wire_api = "responses"`).
//
// Every request is handed to the first actor whose `match` accepts it (the
// lead and each worker share one server, so each is told apart by what its
// conversation contains); the actor's next step answers it. A step gets the
// request and a stream: it may emit items one by one and wait in between (to
// let a tool call run while the response is still open, or to hold a worker
// in the middle of its turn), and whatever items it returns are sent last.
// A request that no actor takes, or a step missing from a script, fails the
// test through `failures`.
import fs from 'node:fs';
import http from 'node:http';
import { SECOND } from './harness.mjs';

// Tool calls of our MCP server carry its namespace; Codex puts each call's
// result into the next request as a `function_call_output` with the same
// `call_id`.
export const TOVIK_NAMESPACE = 'mcp__tovik';

let nextItem = 0;
const itemID = (prefix) => `${prefix}_${++nextItem}`;

export function message(text) {
  return { type: 'message', role: 'assistant', id: itemID('msg'), content: [{ type: 'output_text', text }] };
}

// A call of one of our tools, as the model sends it.
export function tovikCall(name, args, callID = itemID('call')) {
  return { type: 'function_call', id: itemID('fc'), call_id: callID, namespace: TOVIK_NAMESPACE, name,
    arguments: JSON.stringify(args) };
}

// A call of one of Codex's own tools (exec_command, list_mcp_resources ...).
export function builtinCall(name, args, callID = itemID('call')) {
  return { type: 'function_call', id: itemID('fc'), call_id: callID, name, arguments: JSON.stringify(args) };
}

// What a request holds, read the way the tests need it.
export class ModelRequest {
  constructor(body) {
    this.body = body;
    this.input = Array.isArray(body.input) ? body.input : [];
  }

  // Every text of the conversation, instructions included, in order.
  texts() {
    const out = [];
    if (typeof this.body.instructions === 'string') out.push(this.body.instructions);
    for (const item of this.input) {
      if (Array.isArray(item.content)) {
        for (const part of item.content) if (typeof part.text === 'string') out.push(part.text);
      }
    }
    return out;
  }

  contains(text) {
    return this.texts().some((t) => t.includes(text));
  }

  // Whether a message from the user (the lead's prompt, a worker's
  // assignment or steering) contains `text`.
  fromUser(text) {
    return this.messages('user').some((t) => t.includes(text));
  }

  // The texts of messages from `role` ("user", "developer").
  messages(role) {
    return this.input.filter((i) => i.type === 'message' && i.role === role)
      .flatMap((i) => (i.content ?? []).map((p) => p.text).filter((t) => typeof t === 'string'));
  }

  // The output of the call `callID`, as text: Codex wraps an MCP result in
  // a "Wall time" header part followed by the tool's own content.
  output(callID) {
    const item = this.input.find((i) => i.type === 'function_call_output' && i.call_id === callID);
    if (!item) return undefined;
    if (typeof item.output === 'string') return item.output;
    const parts = (item.output ?? []).map((p) => p.text ?? '');
    return parts.filter((t) => !/^Wall time: [0-9.]+ seconds\nOutput:$/.test(t)).join('');
  }

  // Tool names offered to the model, a namespace's tools as "namespace/name".
  toolNames() {
    return (this.body.tools ?? []).flatMap((t) => (t.type === 'namespace'
      ? (t.tools ?? []).map((inner) => `${t.name}/${inner.name}`) : [t.name ?? t.type]));
  }
}

class Stream {
  constructor(response) {
    this.response = response;
    this.closed = false;
    // Resolves when Codex goes away from this response (its process ended,
    // or it gave the request up).
    this.ended = new Promise((resolve) => response.on('close', () => {
      this.closed = true;
      resolve();
    }));
  }

  event(type, fields) {
    if (this.closed) return;
    this.response.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...fields })}\n\n`);
  }

  // Sends one finished output item now; Codex starts a tool call as soon as
  // its item arrives, before the response is complete.
  item(item) {
    this.event('response.output_item.done', { item });
  }
}

// A worker `role` whose turn on `assignment` waits until `finish()`; a
// cancellation ends the held turn instead.
export function heldWorker(model, role, assignment) {
  let finish;
  const finished = new Promise((resolve) => { finish = resolve; });
  model.actor(role, (r) => r.fromUser(assignment), [async (request, stream) => {
    await Promise.race([finished, stream.ended]);
    return [message(`Result of ${role}.`)];
  }]);
  return { role, assignment, finish, result: `Result of ${role}.` };
}

export class ScriptedModel {
  // `log`: a file that receives every request, one JSON line each.
  constructor(log) {
    this.log = log;
    this.actors = [];
    this.requests = [];
    this.failures = [];
    this.server = http.createServer((request, response) => this.serve(request, response));
  }

  // `steps`: functions (request, stream) => items or a promise of items.
  actor(name, match, steps) {
    const actor = { name, match, steps, requests: [], waiters: [] };
    this.actors.push(actor);
    return {
      name,
      requests: actor.requests,
      // Resolves with the actor's `n`th request (0-based) once it arrived;
      // fails when it has not within `ms`.
      request: (n, ms = 180 * SECOND) => new Promise((resolve, reject) => {
        if (actor.requests.length > n) {
          resolve(actor.requests[n]);
          return;
        }
        const timer = setTimeout(() => {
          actor.waiters = actor.waiters.filter((w) => w.resolve !== arrived);
          reject(new Error(`${name}: request ${n + 1} never reached the model within ${ms / SECOND} s`));
        }, ms);
        const arrived = (request) => {
          clearTimeout(timer);
          resolve(request);
        };
        actor.waiters.push({ n, resolve: arrived });
      }),
    };
  }

  async start() {
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(0, '127.0.0.1', resolve);
    });
    return `http://127.0.0.1:${this.server.address().port}/v1`;
  }

  close() {
    this.server.closeAllConnections?.();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  serve(request, response) {
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      this.answer(request, body, response).catch((error) => {
        this.failures.push(`model server: ${error.stack ?? error}`);
        if (!response.headersSent) response.writeHead(500);
        response.end();
      });
    });
  }

  async answer(request, body, response) {
    if (request.method !== 'POST' || !request.url.endsWith('/responses')) {
      response.writeHead(404);
      response.end();
      return;
    }
    if (this.log) fs.appendFileSync(this.log, `${body.replace(/\n/g, ' ')}\n`);
    const parsed = new ModelRequest(JSON.parse(body));
    this.requests.push(parsed);
    const actor = this.actors.find((a) => a.match(parsed));
    if (!actor) {
      this.failures.push(`no script takes this request: ${parsed.messages('user').join(' | ').slice(0, 400)}`);
      response.writeHead(400, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ error: { message: 'unscripted request' } }));
      return;
    }
    const index = actor.requests.length;
    actor.requests.push(parsed);
    actor.waiters = actor.waiters.filter((w) => (w.n === index ? (w.resolve(parsed), false) : true));
    const step = actor.steps[index];
    if (!step) {
      this.failures.push(`${actor.name} asked the model once more than scripted (request ${index + 1})`);
      response.writeHead(400, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ error: { message: 'script exhausted' } }));
      return;
    }
    response.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
    const stream = new Stream(response);
    const id = `resp_${actor.name}_${index}`;
    stream.event('response.created', { response: { id } });
    const items = (await step(parsed, stream)) ?? [];
    for (const item of items) stream.item(item);
    stream.event('response.completed',
      { response: { id, usage: { input_tokens: 1, output_tokens: 1, total_tokens: 2 } } });
    response.end();
  }
}
