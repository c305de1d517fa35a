// The world of one end-to-end scenario: a temporary home (short, so that the
// bridge socket's path fits), XDG folders inside it, Codex's own folder at
// ~/.codex with the scripted model as its provider and the project trusted,
// and a git project with one commit. Every process it starts runs with that
// home; so whatever they start in turn (the helper, watchdogs, workers, git)
// is found again by its environment, and `finish` checks that nothing is
// left behind and ends whatever is, on every way out.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

export const SECOND = 1000;

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `check` until it returns a truthy value, or fails after `ms`.
export async function until(what, check, ms = 60 * SECOND, every = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

const tomlString = (s) => JSON.stringify(s);

// Where the scenario's home goes: a memory file system where there is one.
// Tovik puts its state file on the disk (fsync) before it answers a hook;
// on a machine busy writing (builds beside the tests) that alone can take
// past Codex's one-second hook limit, and Codex then drops the context the
// hook gives (the lead would see the session's context without its turn).
// Programs run from there (Codex links its helpers into its home), so a
// memory file system mounted noexec does not do.
function homeParent() {
  try {
    const shm = fs.readFileSync('/proc/mounts', 'utf8').split('\n').map((l) => l.split(' '))
      .find(([, mountPoint, type]) => mountPoint === '/dev/shm' && type === 'tmpfs');
    if (shm && !shm[3].split(',').includes('noexec')) {
      fs.accessSync('/dev/shm', fs.constants.W_OK | fs.constants.X_OK);
      return '/dev/shm';
    }
  } catch { /* none here */ }
  return '/tmp';
}

// Processes whose environment holds HOME=`home`, except this one.
export function processesWithHome(home) {
  const wanted = Buffer.from(`\0HOME=${home}\0`);
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    let environ;
    try {
      environ = Buffer.concat([Buffer.from([0]), fs.readFileSync(`/proc/${entry}/environ`)]);
    } catch {
      continue;  // gone, or not ours
    }
    if (!environ.includes(wanted)) continue;
    let command = '';
    let cwd = '';
    let ppid = 0;
    try {
      command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').join(' ').trim();
      cwd = fs.readlinkSync(`/proc/${entry}/cwd`);
      // The parent is the fourth field, after the name in parentheses.
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch { /* gone meanwhile */ }
    const env = {};
    for (const pair of environ.toString('utf8').split('\0')) {
      const at = pair.indexOf('=');
      if (at > 0) env[pair.slice(0, at)] = pair.slice(at + 1);
    }
    found.push({ pid: Number(entry), ppid, command, cwd, env });
  }
  return found;
}

class Child {
  constructor(name, command, args, options, logDir) {
    this.name = name;
    this.lines = [];
    this.lineListeners = [];
    this.logPath = path.join(logDir, `${name}.log`);
    this.log = fs.openSync(this.logPath, 'a');
    // Its own process group, so that it and its children can be ended together.
    this.process = spawn(command, args, { ...options, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    const out = readline.createInterface({ input: this.process.stdout });
    const outRead = new Promise((resolve) => out.once('close', resolve));
    out.on('line', (line) => {
      fs.writeSync(this.log, `out: ${line}\n`);
      this.lines.push(line);
      for (const w of this.lineListeners) w();
    });
    // Ended, with its last lines read (unless something it started keeps its
    // output open: that is waited for only a moment).
    this.exited = new Promise((resolve) => {
      this.process.once('exit', (code, signal) => {
        Promise.race([outRead, sleep(5 * SECOND)]).then(() => resolve({ code, signal }));
      });
      this.process.once('error', (error) => {  // it could not start
        fs.writeSync(this.log, `spawn failed: ${error.message}\n`);
        resolve({ code: null, signal: null, error });
      });
    });
    readline.createInterface({ input: this.process.stderr }).on('line', (line) => {
      fs.writeSync(this.log, `err: ${line}\n`);
    });
  }

  get pid() {
    return this.process.pid;
  }

  // Waits for the end; past the deadline the group is killed and it fails.
  async wait(ms, what = 'to end') {
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), ms); });
    const result = await Promise.race([this.exited, late]);
    clearTimeout(timer);
    if (result === null) {
      this.killGroup('SIGKILL');
      throw new Error(`${this.name} did not ${what} within ${ms / SECOND} s`);
    }
    return result;
  }

  signal(name) {
    try {
      process.kill(this.pid, name);
    } catch { /* already gone */ }
  }

  killGroup(name) {
    try {
      process.kill(-this.pid, name);
    } catch { /* already gone */ }
  }
}

export class Harness {
  constructor(name, codex) {
    this.name = name;
    this.codex = codex;
    this.children = [];
    // Short, whatever TMPDIR says: the bridge socket lives at
    // ~/.local/share/Tovik/Codex, and a socket's path has at most 104 bytes.
    this.home = fs.mkdtempSync(path.join(homeParent(), 'tovik-e2e-'));
    this.project = path.join(this.home, 'project');
    this.codexHome = path.join(this.home, '.codex');
    this.bridge = path.join(this.home, '.local/share/Tovik/Codex');
    this.logDir = path.join(process.cwd(), 'logs', name);
    fs.rmSync(this.logDir, { recursive: true, force: true });
    fs.mkdirSync(this.logDir, { recursive: true });
    this.env = this.environment();
  }

  environment() {
    const env = {};
    for (const [key, value] of Object.entries(process.env)) {
      // Nothing of the machine's own Codex, OpenAI account or Tovik session leaks in.
      if (/^(CODEX_|OPENAI_|TOVIK_|XDG_|DBUS_SESSION)/.test(key)) continue;
      env[key] = value;
    }
    const xdg = (sub) => path.join(this.home, sub);
    Object.assign(env, {
      HOME: this.home,
      XDG_CONFIG_HOME: xdg('.config'),
      XDG_DATA_HOME: xdg('.local/share'),
      XDG_CACHE_HOME: xdg('.cache'),
      XDG_STATE_HOME: xdg('.local/state'),
      XDG_RUNTIME_DIR: xdg('.run'),
      QT_QPA_PLATFORM: 'offscreen',
      RUST_LOG: 'error',
      NO_COLOR: '1',
      GIT_AUTHOR_NAME: 'Tovik Test', GIT_AUTHOR_EMAIL: 'test@tovik.invalid',
      GIT_COMMITTER_NAME: 'Tovik Test', GIT_COMMITTER_EMAIL: 'test@tovik.invalid',
    });
    for (const sub of ['.config', '.local/share', '.cache', '.local/state']) {
      fs.mkdirSync(xdg(sub), { recursive: true });
    }
    fs.mkdirSync(xdg('.run'), { mode: 0o700 });
    return env;
  }

  // A git project with one commit.
  makeProject() {
    fs.mkdirSync(this.project, { recursive: true });
    fs.writeFileSync(path.join(this.project, 'README.md'), '# Sample project\n');
    this.git('init', '-q', '-b', 'main');
    this.git('add', 'README.md');
    this.git('commit', '-q', '-m', 'Start');
  }

  git(...args) {
    const result = spawnSync('git', ['-C', this.project, ...args], { env: this.env, encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`git ${args.join(' ')}: ${result.stderr}`);
    return result.stdout;
  }

  // Codex's configuration at ~/.codex, where the lead and its workers find it:
  // the scripted model, the project trusted (unless a scenario trusts it as
  // a person would), everything that would reach outside the machine
  // switched off.
  writeCodexConfig(baseURL, { trustProject = true } = {}) {
    fs.mkdirSync(this.codexHome, { recursive: true });
    fs.writeFileSync(path.join(this.codexHome, 'config.toml'), [
      'check_for_update_on_startup = false',
      'model = "scripted-model"',
      'model_provider = "scripted"',
      '[model_providers.scripted]',
      'name = "scripted"',
      `base_url = ${tomlString(baseURL)}`,
      'wire_api = "responses"',
      'request_max_retries = 0',
      'stream_max_retries = 0',
      '[analytics]',
      'enabled = false',
      '[features]',
      ...['apps', 'plugins', 'remote_plugin', 'plugin_sharing', 'in_app_updates', 'daemon_updates',
        'daemon_auto_start', 'api_key_model_discovery', 'model_catalog_lookup', 'skill_mcp_dependency_install',
        'workspace_dependencies'].map((f) => `${f} = false`),
      ...(trustProject ? [`[projects.${tomlString(this.project)}]`, 'trust_level = "trusted"'] : []),
      '',
    ].join('\n'));
  }

  // Where the scripted model writes the requests it got.
  get modelLog() {
    return path.join(this.logDir, 'model-requests.jsonl');
  }

  spawn(name, command, args, options = {}) {
    const child = new Child(name, command, args, { cwd: this.project, env: this.env, ...options }, this.logDir);
    this.children.push(child);
    return child;
  }

  // `codex exec` in the project, with its hooks allowed to run without the
  // interactive review; resolves with its exit and its JSON events.
  //
  // One choice about Tovik's server that its block leaves to the user is
  // made for this run only (in ~/.codex a partial server entry would break
  // Codex wherever the project's block is not read, as in a worker's
  // worktree): its tools run without asking each time, since `codex exec`
  // cancels a call that waits for an answer. `options` go before the prompt.
  async codexExec(prompt, ms = 120 * SECOND, options = []) {
    const child = this.spawn(`codex-exec-${this.children.length}`, this.codex, [
      'exec', '--json', '--dangerously-bypass-hook-trust',
      '-c', 'mcp_servers.tovik.default_tools_approval_mode="approve"',
      ...options, prompt]);
    const { code, signal } = await child.wait(ms, 'finish its task');
    const events = [];
    for (const line of child.lines) {
      try {
        events.push(JSON.parse(line));
      } catch { /* not an event */ }
    }
    return { code, signal, events, child };
  }

  leftovers() {
    return processesWithHome(this.home);
  }

  // Ends the scenario: asks its own children to stop, waits for every
  // process with this home to go (a watchdog may need a moment), kills what
  // stays, and removes the home. Returns what had to be killed.
  async finish(graceMs = 20 * SECOND) {
    for (const child of this.children) child.signal('SIGTERM');
    await Promise.race([Promise.all(this.children.map((c) => c.exited)), sleep(graceMs)]);
    let left = [];
    try {
      await until('every process of the scenario to end', () => {
        left = this.leftovers();
        return left.length === 0;
      }, graceMs, 100);
    } catch { /* reported below */ }
    this.killEverything();
    this.removeHome();
    return left;
  }

  // Synchronous, for every way out (also an exception or a signal).
  killEverything() {
    for (const child of this.children) child.killGroup('SIGKILL');
    for (const p of processesWithHome(this.home)) {
      try {
        process.kill(p.pid, 'SIGKILL');
      } catch { /* gone */ }
    }
  }

  removeHome() {
    try {
      fs.rmSync(this.home, { recursive: true, force: true });
    } catch { /* best effort; the next run uses a new folder */ }
  }

  printLogs() {
    for (const file of fs.readdirSync(this.logDir).filter((f) => f.endsWith('.log'))) {
      const text = fs.readFileSync(path.join(this.logDir, file), 'utf8');
      const tail = text.split('\n').slice(-60).join('\n');
      console.log(`---- ${file} (last lines; whole log in ${this.logDir})\n${tail}`);
    }
  }
}

// Runs one scenario: `body(harness)` within `ms`; then checks that no process
// was left behind. Exit status 0 when everything held, 1 otherwise.
export async function scenario(name, body, ms = 300 * SECOND) {
  const codex = process.argv[2];
  if (!codex) {
    console.log('usage: node SCENARIO.mjs CODEX_PATH');
    process.exit(2);
  }
  const harness = new Harness(name, codex);
  const emergency = () => {
    harness.killEverything();
    harness.removeHome();
  };
  process.once('exit', emergency);
  for (const s of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(s, () => {
      console.log(`FAIL ${name}: stopped by ${s}`);
      process.exit(1);
    });
  }
  let failed = false;
  let timer;
  try {
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the scenario did not finish within ${ms / SECOND} s`)), ms);
    });
    await Promise.race([body(harness), late]);
    console.log(`ok   ${name}`);
  } catch (error) {
    failed = true;
    console.log(`FAIL ${name}: ${error.stack ?? error}`);
  }
  clearTimeout(timer);
  const left = await harness.finish();
  if (left.length) {
    failed = true;
    console.log(`FAIL ${name}: processes left behind:\n${left.map((p) => `  ${p.pid} ${p.command}`).join('\n')}`);
  }
  if (failed) harness.printLogs();
  process.exit(failed ? 1 : 0);
}
