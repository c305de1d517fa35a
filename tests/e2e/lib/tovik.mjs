// Tovik as the scenarios see it: started for the harness's project, it
// serves the bridge, and every snapshot it publishes can be waited for.
import fs from 'node:fs';
import path from 'node:path';
import { SECOND, until } from './harness.mjs';
import { ScriptedModel } from './model-server.mjs';

export class Tovik {
  constructor(child) {
    this.child = child;
    this.snapshots = [];
    this.waiters = [];
    this.gone = child.exited.then(({ code, signal }) => {
      throw new Error(`Tovik ended (status ${code}, signal ${signal}); see ${child.logPath}`);
    });
    this.gone.catch(() => {});  // only the waits raced with it report it
  }

  add(snapshot) {
    this.snapshots.push(snapshot);
    for (const w of [...this.waiters]) w();
  }

  latest() {
    return this.snapshots.at(-1) ?? { roots: [], workers: [] };
  }

  // Resolves with the first snapshot, from number `from` on, that `test`
  // accepts (so a state that lasts only a moment is not missed).
  waitFor(what, test, { from = 0, ms = 60 * SECOND } = {}) {
    return new Promise((resolve, reject) => {
      let next = from;
      const check = () => {
        for (; next < this.snapshots.length; ++next) {
          if (test(this.snapshots[next])) {
            clearTimeout(timer);
            this.waiters = this.waiters.filter((w) => w !== check);
            resolve(this.snapshots[next]);
            return;
          }
        }
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        reject(new Error(`Tovik's snapshot never showed ${what}; last: ${JSON.stringify(this.latest())}`));
      }, ms);
      this.waiters.push(check);
      check();
    });
  }

  // Races `promise` with Tovik's end, so that a wait fails at once, naming
  // the signal, when Tovik ends meanwhile.
  alive(promise) {
    return Promise.race([this.gone, promise]);
  }

  async stop(ms = 30 * SECOND) {
    this.child.signal('SIGTERM');
    return this.child.wait(ms, 'stop after SIGTERM');
  }
}

// `Tovik --headless --connect PROJECT`: connects the harness's project and
// serves the bridge until stopped; `--snapshots` makes it print every changed
// snapshot as one JSON line. With `desktop` (see desktop.mjs) it shows its
// island there instead of running headless.
export async function startTovik(harness, desktop = null) {
  const args = [...(desktop ? [] : ['--headless']), '--snapshots', '--connect', harness.project];
  const child = harness.spawn('tovik', process.env.TOVIK_E2E_APP, args, desktop ? { env: desktop.env } : {});
  const tovik = new Tovik(child);
  let seen = 0;
  child.lineListeners.push(() => {
    for (; seen < child.lines.length; ++seen) {
      try {
        tovik.add(JSON.parse(child.lines[seen]));
      } catch { /* not a snapshot */ }
    }
  });
  const ended = child.exited.then(({ code, signal }) => {
    throw new Error(`Tovik ended at start-up (status ${code}, signal ${signal}); see ${child.logPath}`);
  });
  await Promise.race([ended, (async () => {
    await tovik.waitFor('the project connected', (s) => s.connectedProject === harness.project, { ms: 30 * SECOND });
    await until('the bridge socket', () => fs.existsSync(path.join(harness.bridge, 'bridge.sock')), 30 * SECOND);
  })()]);
  ended.catch(() => {});  // a later end is the scenario's business
  return tovik;
}

// What every scenario starts once its project is ready: the scripted model,
// Codex configured to use it, and Tovik.
export async function startModelAndTovik(harness, desktop = null) {
  const model = new ScriptedModel(harness.modelLog);
  harness.writeCodexConfig(await model.start());
  const tovik = await startTovik(harness, desktop);
  return { model, tovik };
}
