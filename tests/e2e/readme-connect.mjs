// README.md's "Connect a project" steps, as a new user follows them in a
// fresh home: Tovik runs, started as the application list starts it, on the
// session's bus; every command of the marked steps runs verbatim with bash,
// in order, in the folder the steps went to. `~/src/myproject` is a git
// project, Codex's own configuration holds only the scripted model (the
// folder is not trusted yet), and the last task has the lead delegate a
// worker, whose answer comes back to it.
//
// The npm line is the one command not run: it would fetch whatever Codex
// npm gives that day. The pinned Codex takes the place it installs to.
//   node readme-connect.mjs CODEX_PATH
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { delegateCall, leadContext } from './lib/context.mjs';
import { SECOND, scenario, until } from './lib/harness.mjs';
import { ScriptedModel, message } from './lib/model-server.mjs';

const SOURCE = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const README = path.join(SOURCE, 'README.md');
const ENTRY = path.join(SOURCE, 'resources/io.github.tovik.Tovik.desktop');
const MARKER = '<!-- tests/e2e/readme-connect.mjs runs the commands of these steps -->';
const NPM_INSTALL = 'npm install --global --prefix ~/.local @openai/codex';
const ASSIGNMENT = 'Report the title of README.md.';
const RESULT = 'The README is titled "Sample project".';

// The commands of the fenced `sh` blocks from the marker to the next section.
function readmeCommands() {
  const text = fs.readFileSync(README, 'utf8');
  const from = text.indexOf(MARKER);
  assert.ok(from >= 0, 'README.md has no marked Connect a project steps');
  const section = text.slice(from, text.indexOf('\n## ', from));
  const commands = [];
  for (const block of section.matchAll(/```sh\n([\s\S]*?)\n\s*```/g)) {
    for (const line of block[1].split('\n')) if (line.trim()) commands.push(line.trim());
  }
  return commands;
}

// The task a `codex exec` command gives: its last single-quoted argument.
function taskOf(command) {
  const quoted = [...command.matchAll(/'([^']*)'/g)];
  return quoted.at(-1)?.[1];
}

scenario('readme-connect', async (h) => {
  const commands = readmeCommands();
  assert.equal(commands[0], NPM_INSTALL);
  const execs = commands.filter((c) => c.startsWith('codex exec '));
  assert.ok(execs.length > 0, `README's steps run no task: ${commands.join(' | ')}`);

  h.project = path.join(h.home, 'src/myproject');
  h.makeProject();
  const bin = path.join(h.home, '.local/bin');
  fs.mkdirSync(bin, { recursive: true });
  fs.symlinkSync(h.codex, path.join(bin, 'codex'));
  fs.symlinkSync(process.env.TOVIK_E2E_APP, path.join(bin, 'Tovik'));
  const bus = h.spawn('session-bus', 'dbus-daemon', ['--session', '--nofork', '--print-address=1']);
  await until('the session bus address', () => bus.lines.length > 0, 30 * SECOND);
  // As Debian's ~/.profile does once ~/.local/bin exists.
  const env = { ...h.env, PATH: `${bin}:${h.env.PATH}`, DBUS_SESSION_BUS_ADDRESS: bus.lines[0].trim() };

  // Tovik as the application list starts it: the desktop entry's command.
  const exec = /^Exec=(.*)$/m.exec(fs.readFileSync(ENTRY, 'utf8'))[1];
  const tovik = h.spawn('tovik', 'bash', ['-c', exec], { cwd: h.home, env });
  await until('Tovik serving the bridge', () => fs.existsSync(path.join(h.bridge, 'bridge.sock')), 30 * SECOND);

  const model = new ScriptedModel(h.modelLog);
  h.writeCodexConfig(await model.start(), { trustProject: false });
  // The earlier tasks are answered plainly; the last one is the team's.
  for (const command of execs.slice(0, -1)) {
    model.actor(`task: ${taskOf(command)}`, (r) => r.fromUser(taskOf(command)), [() => [message('Hello.')]]);
  }
  let context;
  const lead = model.actor('lead', (r) => r.fromUser(taskOf(execs.at(-1))), [
    (request) => {
      context = leadContext(request);
      assert.ok(context, 'no Tovik context reached the lead: the hooks did not run');
      return [delegateCall(context, { role: 'reader', assignment: ASSIGNMENT, readOnly: false }, 'call_delegate')];
    },
    () => [message('The worker has reported back.')],
  ]);
  model.actor('worker', (r) => r.fromUser(ASSIGNMENT), [() => [message(RESULT)]]);

  let cwd = h.home;
  for (const command of commands) {
    if (command === NPM_INSTALL) continue;
    if (command.startsWith('cd ')) {
      const moved = h.spawn(`step-${h.children.length}`, 'bash', ['-c', `${command} && pwd`], { cwd, env });
      assert.equal((await moved.wait(10 * SECOND)).code, 0, command);
      cwd = moved.lines.at(-1);
      continue;
    }
    const step = h.spawn(`step-${h.children.length}`, 'bash', ['-c', command], { cwd, env });
    const { code } = await step.wait(120 * SECOND, `finish: ${command}`);
    assert.equal(code, 0, `README's command failed: ${command}; see ${step.logPath}`);
  }

  assert.deepEqual(model.failures, []);
  assert.equal(cwd, h.project);
  assert.ok(fs.existsSync(path.join(h.project, '.codex/hooks.json')), 'README\'s steps never connect the project');
  // The lead got the worker's answer as its tool's result.
  assert.equal(lead.requests.length, 2, 'the lead never saw its delegate call end');
  const returned = JSON.parse(lead.requests[1].output('call_delegate'));
  assert.equal(returned.result, RESULT);
  assert.equal(returned.root, context.root);

  tovik.signal('SIGTERM');
  assert.equal((await tovik.wait(30 * SECOND)).code, 0);
});
