// README.md's "Connect a project" steps, as a new user follows them in a
// fresh home: Tovik runs, started as the application list starts it, on the
// session's bus; every command of the marked steps runs verbatim with bash,
// in order, in the folder the steps went to. `~/src/myproject` is a git
// project, Codex's own configuration holds only the scripted model (the
// folder is not trusted yet), and each task that lets Tovik's tools run has
// the lead delegate a worker, whose answer comes back to it: in the project
// folder, then in a git worktree of it, readied as README says. The interactive `codex` line runs in
// a private tmux, read with capture-pane and answered with send-keys as a
// person would: it trusts the hooks, chooses "Always allow" at a Tovik tool's
// first call, and the tool's next call runs without the question.
//
// The npm line is the one command not run: it installs the Codex whose
// questions README quotes, the one the tests pin, which takes the place it
// installs to.
//   node readme-connect.mjs CODEX_PATH
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { delegateCall, leadContext } from './lib/context.mjs';
import { SECOND, scenario, until } from './lib/harness.mjs';
import { ScriptedModel, message, tovikCall } from './lib/model-server.mjs';

const SOURCE = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const README = path.join(SOURCE, 'README.md');
const ENTRY = path.join(SOURCE, 'resources/io.github.tovik.Tovik.desktop');
const MARKER = '<!-- tests/e2e/readme-connect.mjs runs the commands of these steps -->';
// The version scripts/install-codex-cli installs for the tests.
const PINNED = /TOVIK_CODEX_VERSION:-([0-9.]+)/.exec(
  fs.readFileSync(path.join(SOURCE, 'scripts/install-codex-cli'), 'utf8'))[1];
const NPM_INSTALL = `npm install --global --prefix ~/.local @openai/codex@${PINNED}`;
const ASSIGNMENT = 'Report the title of README.md.';
const RESULT = 'The README is titled "Sample project".';
const INTERACTIVE = 'codex';
const INTERACTIVE_PROMPT = 'Show me the team twice.';
const ASKS = 'Allow the tovik MCP server to run tool "tovik_team"?';

// A terminal in a tmux server of the scenario's own, running one command.
class Terminal {
  constructor(h, env) {
    this.h = h;
    this.env = { ...env, TERM: 'xterm-256color' };
    this.socket = path.join(h.home, 'tmux.sock');
  }

  async tmux(...args) {
    const child = this.h.spawn(`tmux-${this.h.children.length}`, 'tmux', ['-S', this.socket, ...args], { env: this.env });
    const { code } = await child.wait(10 * SECOND, `tmux ${args[0]}`);
    assert.equal(code, 0, `tmux ${args.join(' ')} failed; see ${child.logPath}`);
    return child.lines.join('\n');
  }

  // Runs `command` with bash in `cwd`; its exit status goes to `status`,
  // which shows only once written whole.
  start(command, cwd) {
    this.status = path.join(this.h.home, 'terminal-status');
    const line = `${command}; echo $? > ${this.status}.part; mv ${this.status}.part ${this.status}`;
    return this.tmux('new-session', '-d', '-x', '160', '-y', '45', '-c', cwd, 'bash', '-c', line);
  }

  screen() {
    return this.tmux('capture-pane', '-p');
  }

  // Waits until the screen shows `text`; on failure the screen is kept in the logs.
  async waitFor(text, ms = 60 * SECOND) {
    let shown = '';
    try {
      await until(`the terminal to show "${text}"`, async () => (shown = await this.screen()).includes(text), ms, 250);
    } catch (error) {
      fs.writeFileSync(path.join(this.h.logDir, 'terminal-screen.txt'), shown);
      throw error;
    }
    return shown;
  }

  keys(...keys) {
    return this.tmux('send-keys', ...keys);
  }

  // Presses Enter until `done()` holds. Codex takes keys that come fast
  // after typing as part of a paste, and an Enter taken so only adds a line
  // to the composer; on a busy machine a few in a row may be.
  async enterUntil(what, done, tries = 10) {
    for (let tried = 0; tried < tries; ++tried) {
      // Once the command has ended, tmux has gone with its terminal.
      await this.keys('Enter').catch(async (error) => { if (!await done()) throw error; });
      try {
        await until(what, done, 3 * SECOND);
        return;
      } catch { /* the Enter went into the paste: again */ }
    }
    fs.writeFileSync(path.join(this.h.logDir, 'terminal-screen.txt'), await this.screen().catch(() => ''));
    throw new Error(`timed out waiting for ${what} after Enter was pressed ${tries} times`);
  }

  async exitStatus(ms = 30 * SECOND) {
    await until('the terminal\'s command to end', () => fs.existsSync(this.status), ms);
    return Number(fs.readFileSync(this.status, 'utf8').trim());
  }

  stop() {
    return this.tmux('kill-server').catch(() => {});
  }
}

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
  // The tasks that let Tovik's tools run are the team's; the others are answered plainly.
  const teamExecs = execs.filter((c) => c.includes('mcp_servers.tovik'));
  const plainExecs = execs.filter((c) => !teamExecs.includes(c));
  assert.ok(teamExecs.length > 0, `README's steps run no team task: ${commands.join(' | ')}`);
  assert.equal(new Set(teamExecs.map(taskOf)).size, 1, 'README\'s team tasks differ');
  assert.ok(commands.includes(INTERACTIVE), `README's steps never start the interactive Codex: ${commands.join(' | ')}`);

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
  for (const command of plainExecs) {
    model.actor(`task: ${taskOf(command)}`, (r) => r.fromUser(taskOf(command)), [() => [message('Hello.')]]);
  }
  // Each team task: the lead delegates, then hears the worker's answer.
  const contexts = [];
  const lead = model.actor('lead', (r) => r.fromUser(taskOf(teamExecs[0])), teamExecs.flatMap(() => [
    (request) => {
      const context = leadContext(request);
      assert.ok(context, `no Tovik context reached lead task ${contexts.length + 1}: the hooks did not run`);
      contexts.push(context);
      return [delegateCall(context, { role: 'reader', assignment: ASSIGNMENT, readOnly: false }, 'call_delegate')];
    },
    () => [message('The worker has reported back.')],
  ]));
  model.actor('worker', (r) => r.fromUser(ASSIGNMENT), teamExecs.map(() => () => [message(RESULT)]));
  // The interactive lead looks at its team twice: Codex asks before the first
  // call, and the answer "Always allow" lets the second run unasked.
  let asked = 0;
  const terminal = new Terminal(h, env);
  let ids;
  // The interactive Codex also asks the model without tools, beside the
  // lead's turn; those requests are answered plainly.
  const interactive = model.actor('interactive lead',
    (r) => r.fromUser(INTERACTIVE_PROMPT) && r.toolNames().length > 0, [
    (request) => {
      ids = leadContext(request);
      assert.ok(ids, 'no Tovik context reached the interactive lead: the hooks did not run');
      return [tovikCall('tovik_team', { root: ids.root, capability: ids.capability }, 'call_team')];
    },
    () => [tovikCall('tovik_team', { root: ids.root, capability: ids.capability }, 'call_team_again')],
    async () => {
      // The second call ran and nothing was asked meanwhile.
      if ((await terminal.screen()).includes(ASKS)) asked += 1;
      return [message('Your team is shown.')];
    },
  ]);
  model.actor('interactive side requests', (r) => r.fromUser(INTERACTIVE_PROMPT),
    Array(10).fill(() => [message('Team')]));

  let cwd = h.home;
  let alwaysAllowed;
  const connected = [];
  for (const command of commands) {
    if (command === NPM_INSTALL) continue;
    if (command.startsWith('cd ')) {
      const moved = h.spawn(`step-${h.children.length}`, 'bash', ['-c', `${command} && pwd`], { cwd, env });
      assert.equal((await moved.wait(10 * SECOND)).code, 0, command);
      cwd = moved.lines.at(-1);
      continue;
    }
    if (command === INTERACTIVE) {
      await runInteractive(terminal, command, cwd, interactive);
      // Codex keeps "Always allow" in Tovik's block of the folder it ran in.
      alwaysAllowed = fs.readFileSync(path.join(cwd, '.codex/config.toml'), 'utf8');
      continue;
    }
    const step = h.spawn(`step-${h.children.length}`, 'bash', ['-c', command], { cwd, env });
    const { code } = await step.wait(120 * SECOND, `finish: ${command}`);
    assert.equal(code, 0, `README's command failed: ${command}; see ${step.logPath}`);
    if (command.startsWith('codex exec ') && teamExecs.includes(command)) connected.push(cwd);
  }

  assert.deepEqual(model.failures, []);
  // The team tasks ran in the project folder, then in a git worktree of it.
  assert.equal(connected.length, 2, `README's team tasks ran in ${connected.join(', ')}`);
  assert.equal(connected[0], h.project);
  assert.match(h.git('worktree', 'list', '--porcelain'), new RegExp(`^worktree ${connected[1]}$`, 'm'));
  assert.equal(fs.realpathSync(path.join(connected[1], '.codex/config.toml')),
    fs.realpathSync(path.join(h.project, '.codex/config.toml')), 'README\'s steps never link the worktree\'s Codex config');
  // Each lead got the worker's answer as its tool's result, in its own lead task.
  assert.equal(lead.requests.length, 4, 'a lead never saw its delegate call end');
  for (const [i, context] of contexts.entries()) {
    const returned = JSON.parse(lead.requests[2 * i + 1].output('call_delegate'));
    assert.equal(returned.result, RESULT);
    assert.equal(returned.root, context.root);
  }
  // The interactive lead's team calls both ran: the first after "Always
  // allow", which Codex keeps in Tovik's block, the second unasked.
  assert.equal(interactive.requests.length, 3, 'the interactive lead never saw its calls end');
  assert.equal(JSON.parse(interactive.requests[1].output('call_team')).root, ids.root);
  assert.equal(JSON.parse(interactive.requests[2].output('call_team_again')).root, ids.root);
  assert.equal(asked, 0, 'Codex asked again after "Always allow"');
  assert.match(alwaysAllowed, /\[mcp_servers\.tovik\.tools\.tovik_team\]\napproval_mode = "approve"\n# END TOVIK CODEX COORDINATOR\n/);

  tovik.signal('SIGTERM');
  assert.equal((await tovik.wait(30 * SECOND)).code, 0);
});

// The interactive Codex as a person meets it after README's earlier steps:
// it asks to trust Tovik's hooks (step 5), takes a task, asks before a Tovik
// tool's first call, and quits on /quit.
async function runInteractive(terminal, command, cwd, lead) {
  try {
    await terminal.start(command, cwd);
    await terminal.waitFor('Hooks need review');
    // A digit picks the choice, Enter confirms it.
    await terminal.keys('2', 'Enter');
    await terminal.waitFor('Ask Codex to do anything');
    await terminal.keys('-l', INTERACTIVE_PROMPT);
    await terminal.waitFor(INTERACTIVE_PROMPT);
    let sent = false;
    lead.request(0).then(() => { sent = true; }, () => {});
    await terminal.enterUntil('the task to reach the model', () => sent);
    await terminal.waitFor(ASKS);
    await terminal.keys('3', 'Enter');
    await lead.request(2);
    await terminal.waitFor('Your team is shown.');
    await terminal.keys('-l', '/quit');
    await terminal.waitFor('/quit');
    await terminal.enterUntil('the terminal\'s command to end', () => fs.existsSync(terminal.status));
    assert.equal(await terminal.exitStatus(), 0, `${command} ended badly`);
  } finally {
    await terminal.stop();
  }
}
