// A worker's Codex asks to run a command; Tovik, with its island on a
// private X display, opens the island on the worker's card. The button
// "Allow once" is found on the accessibility bus by its name, the pointer
// moves onto the island and clicks it: Codex receives the approval, the
// command runs and the worker ends ready with its result.
//   node island-approval.mjs CODEX_PATH
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { delegateCall, leadContext } from './lib/context.mjs';
import { startDesktop } from './lib/desktop.mjs';
import { SECOND, scenario } from './lib/harness.mjs';
import { builtinCall, message } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead five: a worker needs a command approved in the island.';
const ASSIGNMENT = 'E2E worker five: leave a marker outside your worktree.';
const REASON = 'Leave the marker the lead asked for';
const RESULT = 'The marker is in place.';

scenario('island-approval', async (h) => {
  h.makeProject();
  const desktop = await startDesktop(h);
  const { model, tovik } = await startModelAndTovik(h, desktop);
  // The pointer rests in the notch zone beside the closed island, so the
  // notice stays until the click.
  await desktop.pointTo(1160, 100, 'pointer beside the island');
  const marker = path.join(h.home, 'island-marker.txt');
  const command = `echo approved > ${marker}`;

  model.actor('lead', (r) => r.fromUser(PROMPT), [
    (request) => {
      const context = leadContext(request);
      assert.ok(context, 'no Tovik context reached the model');
      return [delegateCall(context, { role: 'marker', assignment: ASSIGNMENT, readOnly: false }, 'call_delegate')];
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
  // the accessibility bus, and the pointer clicks it.
  await desktop.click('push button', 'Allow once');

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
