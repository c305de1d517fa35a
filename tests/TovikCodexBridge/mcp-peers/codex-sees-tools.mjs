// Checks that the Codex CLI starts `TovikCodexBridge mcp` from a project's
// Codex configuration and sees the five tools, and that a tool call made
// through Codex reaches the bridge. Codex runs as an app server, so no model
// is ever asked; its model provider points at a closed loopback port.
// Usage: node codex-sees-tools.mjs CODEX_PATH HELPER_PATH
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { CAPABILITY, ROOT, startBridge, temporaryHome } from './bridge-stand-in.mjs';

const [codexPath, helper] = process.argv.slice(2);
// Codex wants its own folder outside the system temporary folder (the test's
// working folder is in the build tree); the home folder stays short, so that
// the bridge socket's path fits a Unix socket address.
const base = fs.mkdtempSync(path.join(process.cwd(), 'codex-probe-'));
const codexHome = path.join(base, 'codex-home');
const project = path.join(base, 'project');
const home = temporaryHome('tovik-codex-');
fs.mkdirSync(codexHome, { recursive: true });
fs.mkdirSync(path.join(project, '.codex'), { recursive: true });
const toml = (s) => JSON.stringify(s);
fs.writeFileSync(path.join(codexHome, 'config.toml'), [
  'check_for_update_on_startup = false',
  'model_provider = "loopback"',
  '[model_providers.loopback]',
  'name = "loopback"',
  'base_url = "http://127.0.0.1:9/v1"',
  'wire_api = "responses"',
  '[analytics]',
  'enabled = false',
  // Nothing here may reach outside the machine: no plugin, app or update sync.
  '[features]',
  ...['apps', 'plugins', 'remote_plugin', 'plugin_sharing', 'in_app_updates', 'daemon_updates',
    'daemon_auto_start', 'api_key_model_discovery', 'model_catalog_lookup', 'skill_mcp_dependency_install',
    'workspace_dependencies'].map((f) => `${f} = false`),
  `[projects.${toml(project)}]`,
  'trust_level = "trusted"',
  '',
].join('\n'));
fs.writeFileSync(path.join(project, '.codex', 'config.toml'), [
  '# BEGIN TOVIK CODEX COORDINATOR',
  '[mcp_servers.tovik]',
  `command = ${toml(helper)}`,
  'args = ["mcp"]',
  'startup_timeout_sec = 10',
  'tool_timeout_sec = 1900',
  'supports_parallel_tool_calls = true',
  'env_vars = ["CODEX_HOME", "TOVIK_CODEX"]',
  '# END TOVIK CODEX COORDINATOR',
  '',
].join('\n'));

const bridge = await startBridge(home);
const env = { ...process.env, HOME: home, CODEX_HOME: codexHome };
delete env.TOVIK_MANAGED_WORKER;
delete env.OPENAI_API_KEY;
const codex = spawn(codexPath, ['app-server'],
  { cwd: project, env, stdio: ['pipe', 'pipe', 'ignore'] });
const deadline = setTimeout(() => { console.log('FAIL: Codex did not answer in time'); codex.kill('SIGKILL'); process.exit(1); }, 120_000);

const pending = new Map();
const statusWaiters = [];
let nextID = 0;
readline.createInterface({ input: codex.stdout }).on('line', (line) => {
  let message;
  try { message = JSON.parse(line); } catch { return; }
  if (message.id !== undefined && pending.has(message.id)) {
    pending.get(message.id)(message);
    pending.delete(message.id);
  } else if (message.method === 'mcpServer/startupStatus/updated' && message.params?.name === 'tovik') {
    for (const w of statusWaiters) w(message.params);
  }
});
const send = (message) => codex.stdin.write(JSON.stringify(message) + '\n');
const request = (method, params) => new Promise((resolve) => {
  const id = ++nextID;
  pending.set(id, resolve);
  send({ id, method, params });
});
const startup = new Promise((resolve) => statusWaiters.push((p) => { if (p.status !== 'starting') resolve(p); }));

let failed = 0;
try {
  await request('initialize', { clientInfo: { name: 'tovik-test', version: '1.0.0' } });
  send({ method: 'initialized' });
  const started = await request('thread/start', { cwd: project });
  const threadId = started.result?.thread?.id;
  assert.ok(threadId, JSON.stringify(started));
  const status = await startup;
  assert.equal(status.status, 'ready', JSON.stringify(status));

  const listed = await request('mcpServerStatus/list', { threadId });
  const tovik = listed.result.data.find((s) => s.name === 'tovik');
  assert.ok(tovik, JSON.stringify(listed));
  assert.equal(tovik.runtimeStatus, 'connected');
  assert.deepEqual(tovik.serverInfo && { name: tovik.serverInfo.name, version: tovik.serverInfo.version },
    { name: 'tovik', version: '0.1.0' });
  assert.deepEqual(Object.keys(tovik.tools).sort(),
    ['tovik_cancel', 'tovik_delegate', 'tovik_reassess', 'tovik_steer', 'tovik_team']);
  console.log('ok   Codex started the helper and sees the five tools');

  const called = await request('mcpServer/tool/call',
    { threadId, server: 'tovik', tool: 'tovik_team', arguments: { root: ROOT, capability: CAPABILITY } });
  assert.ok(called.result, JSON.stringify(called));
  assert.notEqual(called.result.isError, true, JSON.stringify(called));
  assert.equal(JSON.parse(called.result.content[0].text).root, ROOT);
  assert.deepEqual(bridge.requests.at(-1), { operation: 'team', payload: { root: ROOT, capability: CAPABILITY } });
  console.log('ok   a tool call through Codex reaches the bridge');
} catch (error) {
  failed = 1;
  console.log(`FAIL ${error.stack}`);
}
clearTimeout(deadline);
const exited = new Promise((resolve) => codex.once('exit', resolve));
codex.stdin.end();
codex.kill('SIGTERM');
await exited;
await bridge.close();
fs.rmSync(base, { recursive: true, force: true });
fs.rmSync(home, { recursive: true, force: true });
process.exit(failed);
