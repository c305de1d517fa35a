// Drives `TovikCodexBridge mcp` with the official MCP SDK's stdio client:
// handshake, tool list, and every tool against a bridge socket.
// Usage: node sdk-client.mjs PEERS_DIR HELPER_PATH
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { CAPABILITY, ROOT, startBridge, temporaryHome } from './bridge-stand-in.mjs';

const [peers, helper] = process.argv.slice(2);
if (!fs.existsSync(path.join(peers, 'installed.lock'))) {
  console.log('skipped: the MCP SDK could not be installed from npm');
  process.exit(77);
}
const sdk = (file) => import(pathToFileURL(path.join(peers, 'node_modules/@modelcontextprotocol/sdk/dist/esm', file)).href);
const { Client } = await sdk('client/index.js');
const { StdioClientTransport } = await sdk('client/stdio.js');

const home = temporaryHome('tovik-mcp-');
const bridge = await startBridge(home);
const env = { ...process.env, HOME: home };
delete env.TOVIK_MANAGED_WORKER;
const transport = new StdioClientTransport({ command: helper, args: ['mcp'], env, stderr: 'inherit' });
const client = new Client({ name: 'tovik-test', version: '1.0.0' });

const text = (result) => result.content[0].text;
const checks = [];
const check = (name, body) => checks.push([name, body]);

check('handshake', async () => {
  await client.connect(transport);
  assert.deepEqual(client.getServerVersion(), { name: 'tovik', version: '0.1.0' });
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.match(client.getInstructions(), /^Tovik owns Codex workers for registered roots\./);
  assert.deepEqual(await client.ping(), {});
});

check('five tools, capability last and required', async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name),
    ['tovik_delegate', 'tovik_team', 'tovik_reassess', 'tovik_cancel', 'tovik_steer']);
  for (const t of tools) {
    assert.equal(t.inputSchema.type, 'object');
    assert.equal(t.inputSchema.additionalProperties, false);
    assert.equal(t.inputSchema.required.at(-1), 'capability');
    assert.deepEqual(t.inputSchema.properties.capability, { type: 'string', minLength: 1, maxLength: 128 });
  }
});

const call = (name, args) => client.callTool({ name, arguments: args });
const lastRequest = () => bridge.requests.at(-1);

check('tovik_team returns the app answer as compact JSON', async () => {
  const args = { root: ROOT, capability: CAPABILITY };
  const result = await call('tovik_team', args);
  assert.equal(result.isError, false);
  assert.ok(!text(result).includes('\n'));
  const team = JSON.parse(text(result));
  assert.equal(team.root, ROOT);
  assert.deepEqual(team.workers.map((w) => w.id), ['w-1', 'w-2']);
  assert.deepEqual(lastRequest(), { operation: 'team', payload: args });
});

check('refusals come back unchanged as error results', async () => {
  const wrong = await call('tovik_team', { root: ROOT, capability: 'stale' });
  assert.equal(wrong.isError, true);
  assert.equal(text(wrong), "Use the capability from this root's current Tovik hook context.");
  const unaccounted = await call('tovik_reassess',
    { root: ROOT, turn: 'turn-1', revision: 1, keep: ['w-1'], cancel: [], capability: CAPABILITY });
  assert.equal(text(unaccounted), 'Account for every active Tovik worker exactly once.');
  // The schema says at least one character; the app decides, not the helper.
  const empty = await call('tovik_steer', { root: ROOT, worker: 'w-1', text: '', capability: CAPABILITY });
  assert.equal(text(empty), 'Missing text.');
  assert.deepEqual(lastRequest().payload.text, '');
});

check('tovik_steer, tovik_reassess and tovik_cancel', async () => {
  const steer = await call('tovik_steer', { root: ROOT, worker: 'w-1', text: 'Focus on the parser.', capability: CAPABILITY });
  assert.deepEqual(JSON.parse(text(steer)), { queued: true });
  const reassess = await call('tovik_reassess',
    { root: ROOT, turn: 'turn-1', revision: 1, keep: ['w-1'], cancel: ['w-2'], capability: CAPABILITY });
  assert.deepEqual(JSON.parse(text(reassess)), { reassessed: true });
  const cancelAll = await call('tovik_cancel', { root: ROOT, capability: CAPABILITY });
  assert.deepEqual(JSON.parse(text(cancelAll)), { cancelled: true });
  assert.deepEqual(lastRequest(), { operation: 'cancel', payload: { root: ROOT, capability: CAPABILITY } });
  const team = JSON.parse(text(await call('tovik_team', { root: ROOT, capability: CAPABILITY })));
  assert.deepEqual(team.workers.map((w) => w.phase), ['cancelled', 'cancelled']);
});

check('tovik_delegate reserves first and returns the refusal unchanged', async () => {
  const before = bridge.requests.length;
  const result = await call('tovik_delegate', { root: ROOT, turn: 'turn-1', revision: 1, role: 'tester',
    assignment: 'Run the tests', readOnly: true, capability: CAPABILITY });
  assert.equal(result.isError, true);
  assert.equal(text(result), 'Reservations are not part of this stand-in.');
  assert.equal(bridge.requests.length, before + 1);
  assert.equal(lastRequest().operation, 'reserve');
});

check('unknown tool', async () => {
  const result = await call('tovik_launch', { capability: CAPABILITY });
  assert.equal(result.isError, true);
  assert.equal(text(result), 'Unknown Tovik tool');
});

let failed = 0;
for (const [name, body] of checks) {
  try {
    await body();
    console.log(`ok   ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAIL ${name}\n${error.stack}`);
  }
}
await client.close();
await bridge.close();
fs.rmSync(home, { recursive: true, force: true });
console.log(`${checks.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
