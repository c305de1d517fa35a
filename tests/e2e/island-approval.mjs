// A worker's Codex asks to run a command; Tovik, with its island on a
// private X display, opens the island on the worker's card. The button
// "Allow once" is found on the accessibility bus by its name, the pointer
// moves onto the island and clicks it: Codex receives the approval, the
// command runs and the worker ends ready with its result.
//   node island-approval.mjs CODEX_PATH
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { leadContext } from './lib/context.mjs';
import { startDesktop } from './lib/desktop.mjs';
import { SECOND, scenario } from './lib/harness.mjs';
import { builtinCall, message, tovikCall } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead five: a worker needs a command approved in the island.';
const ASSIGNMENT = 'E2E worker five: leave a marker outside your worktree.';
const REASON = 'Leave the marker the lead asked for';
const RESULT = 'The marker is in place.';
const here = path.dirname(fileURLToPath(import.meta.url));

// Runs a desktop tool to its end without holding up the scripted model.
function run(desktop, command, args, what, ms = 90 * SECOND) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), ms);
    child.on('error', (e) => { clearTimeout(timer); reject(new Error(`${what}: ${e.message}`)); });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (code === 0) resolve(out);
      else reject(new Error(`${what}: status ${code} signal ${signal}\n${err}`));
    });
  });
}

scenario('island-approval', async (h) => {
  h.makeProject();
  const desktop = await startDesktop(h);
  const { model, tovik } = await startModelAndTovik(h, desktop);
  // The pointer rests in the notch zone beside the closed island, so the
  // notice stays until the click.
  await run(desktop, 'xdotool', ['mousemove', '1160', '100'], 'pointer beside the island');
  const marker = path.join(h.home, 'island-marker.txt');
  const command = `echo approved > ${marker}`;

  model.actor('lead', (r) => r.fromUser(PROMPT), [
    (request) => {
      const context = leadContext(request);
      assert.ok(context, 'no Tovik context reached the model');
      return [tovikCall('tovik_delegate', {
        root: context.root, turn: context.turn, revision: context.revision, capability: context.capability,
        role: 'marker', assignment: ASSIGNMENT, readOnly: false,
      }, 'call_delegate')];
    },
    () => [message('The worker left its marker.')],
  ]);
  model.actor('worker', (r) => r.fromUser(ASSIGNMENT), [
    () => [builtinCall('exec_command',
      { cmd: command, sandbox_permissions: 'require_escalated', justification: REASON }, 'call_exec')],
    () => [message(RESULT)],
  ]);

  const lead = h.codexExec(PROMPT, 240 * SECOND);
  const waiting = await tovik.waitFor('the worker waiting for approval',
    (s) => s.workers.some((w) => w.phase === 'approval' && w.approvalDescription), { ms: 120 * SECOND });
  const worker = waiting.workers.find((w) => w.phase === 'approval');

  // The notice opens the island on the worker's card: its button shows on
  // the accessibility bus.
  const found = await run(desktop, '/usr/bin/python3', [path.join(here, 'lib/find-button.py'), 'Allow once', '60'],
    'the button "Allow once" on the accessibility bus').catch(async (error) => {
    // What the screen showed, for whoever reads the logs.
    await run(desktop, 'import', ['-window', 'root', path.join(h.logDir, 'screen.png')], 'screenshot').catch(() => {});
    throw error;
  });
  const box = JSON.parse(found);
  const x = Math.round(box.x + box.width / 2);
  const y = Math.round(box.y + box.height / 2);
  await run(desktop, 'xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '1'], 'click on the button');

  const done = await lead;
  assert.deepEqual(model.failures, []);
  assert.equal(done.code, 0, `codex exec failed: ${done.child.logPath}`);
  assert.ok(fs.existsSync(marker), 'the approved command did not run');
  const ready = await tovik.waitFor('the worker ready with its result',
    (s) => s.workers.some((w) => w.id === worker.id && w.phase === 'ready'));
  assert.equal(ready.workers.find((w) => w.id === worker.id).result, RESULT);

  const stopped = await tovik.stop();
  assert.equal(stopped.code, 0);
});
