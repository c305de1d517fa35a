// A worker's Codex asks to run a command; Tovik, with its island on a
// private X display, opens the island on the worker's card. The button
// "Allow once" is found on the accessibility bus by its name, the pointer
// moves onto the island and clicks it: Codex receives the approval, the
// command runs and the worker ends ready with its result.
//
// Then a second lead works with the island open on its Team page and the
// pointer resting where a person leaves it: on a worker's row while that
// worker finishes (round after round), and on "Stop worker" after clicking
// it while another worker of the lead runs. Tovik stays up and the lead gets
// every result.
//   node island-approval.mjs CODEX_PATH
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { delegateCall, leadContext } from './lib/context.mjs';
import { startDesktop } from './lib/desktop.mjs';
import { SECOND, scenario } from './lib/harness.mjs';
import { builtinCall, heldWorker, message } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead five: a worker needs a command approved in the island.';
const ASSIGNMENT = 'E2E worker five: leave a marker outside your worktree.';
const REASON = 'Leave the marker the lead asked for';
const RESULT = 'The marker is in place.';
const TEAM_PROMPT = 'E2E lead five, again: workers finish under the pointer.';
const ROUNDS = 3;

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

  await teamUnderThePointer(h, desktop, model, tovik);

  const stopped = await tovik.stop();
  assert.equal(stopped.code, 0);
});

const heldAs = (model, role) => heldWorker(model, role, `E2E worker ${role}: finish while the pointer rests on your row.`);

async function teamUnderThePointer(h, desktop, model, tovik) {
  // Every wait fails at once when Tovik ends meanwhile.
  const alive = (promise) => tovik.alive(promise);
  const stopped = heldAs(model, 'stopped');
  const rounds = Array.from({ length: ROUNDS }, (_, n) => heldAs(model, `finisher${n}`));
  const call = (context, w) => delegateCall(context, { role: w.role, assignment: w.assignment, readOnly: true },
    `call_${w.role}`);
  // The lead starts the worker to stop beside the first finisher, then one
  // finisher after the other, each once the one before has reported.
  const steps = [(request) => [call(leadContext(request), stopped), call(leadContext(request), rounds[0])]];
  for (let n = 1; n < ROUNDS; ++n) steps.push((request) => [call(leadContext(request), rounds[n])]);
  steps.push(() => [message('Every worker reported.')]);
  const lead = model.actor('team lead', (r) => r.fromUser(TEAM_PROMPT), steps);
  const run = h.codexExec(TEAM_PROMPT, 240 * SECOND);

  const working = (role) => alive(tovik.waitFor(`worker ${role} working`,
    (s) => s.workers.some((w) => w.role === role && w.phase === 'working'), { ms: 120 * SECOND }));
  const row = (role) => desktop.find('push button', `${role}, *`);
  const restOn = async (box, what) => {
    await desktop.pointTo(Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2), what);
  };

  // The island opened on its Team page, the pointer in it.
  await working(stopped.role);
  await working(rounds[0].role);
  await desktop.keys(['Escape'], 'the island closed');
  await desktop.gone('page tab', 'Tovik Team');
  await desktop.openIsland();
  await desktop.click('page tab', 'Tovik Team');

  // "Stop worker" on the card, the pointer left there: the card closes and
  // the list comes back under the pointer with the other worker's row.
  await desktop.click('push button', `${stopped.role}, *`);
  await desktop.click('push button', 'Stop worker');
  await alive(tovik.waitFor('the stopped worker cancelled',
    (s) => s.workers.some((w) => w.role === stopped.role && w.phase === 'cancelled')));

  // Each finisher ends with the pointer resting on its row.
  for (let n = 0; n < ROUNDS; ++n) {
    const w = rounds[n];
    if (n > 0) await working(w.role);
    await restOn(await row(w.role), `the pointer on ${w.role}'s row`);
    w.finish();
    await alive(tovik.waitFor(`${w.role} ready`,
      (s) => s.workers.some((x) => x.role === w.role && x.phase === 'ready')));
    // The island goes on drawing the page under the pointer: the row leaves
    // the list.
    await alive(desktop.gone('push button', `${w.role}, *`));
  }

  const done = await alive(run);
  assert.deepEqual(model.failures, []);
  assert.equal(done.code, 0, `codex exec failed: ${done.child.logPath}`);
  // The lead got every finisher's result, and the stop as the stopped call's.
  const outputs = lead.requests.slice(1).flatMap((r) => [stopped, ...rounds].map((w) => r.output(`call_${w.role}`)));
  const results = outputs.filter((o) => o?.startsWith('{')).map((o) => JSON.parse(o).result);
  for (const w of rounds) assert.ok(results.includes(w.result), `the lead never got ${w.role}'s result`);
  assert.ok(outputs.includes('Worker cancelled'), 'the lead never heard of the stop');
}
