// While a delegated worker runs, the lead's model calls `tovik_team`,
// `tovik_steer` and `tovik_cancel` on it (the calls run beside the waiting
// `tovik_delegate`): the team shows the worker, the steering text reaches
// the worker's own model, and the cancellation ends the worker, which the
// waiting delegation reports to the lead.
//   node team-steer-cancel.mjs CODEX_PATH
import assert from 'node:assert/strict';
import { leadContext } from './lib/context.mjs';
import { SECOND, scenario, sleep } from './lib/harness.mjs';
import { builtinCall, message, tovikCall } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead three: start a worker, then look, steer and stop it.';
const ASSIGNMENT = 'E2E worker three: survey the project.';
const STEER = 'E2E steer: also list the licence terms.';

scenario('team-steer-cancel', async (h) => {
  h.makeProject();
  const { model, tovik } = await startModelAndTovik(h);

  let context;
  let workerID;
  let steered;  // resolves with the worker's request that carries the steering text
  const steeredRequest = new Promise((resolve) => { steered = resolve; });
  let steerSent;
  const steerWasSent = new Promise((resolve) => { steerSent = resolve; });

  const worker = model.actor('worker', (r) => r.fromUser(ASSIGNMENT), Array(40).fill(async (request, stream) => {
    if (request.fromUser(STEER)) {
      steered(request);
      await stream.ended;  // held until the cancellation stops the worker's Codex
      return [];
    }
    // Until the steering text arrives the worker keeps its turn going with
    // a harmless call of Codex's own, a few times a second; its next request
    // shows what it got.
    await steerWasSent;
    await sleep(100);
    return [builtinCall('list_mcp_resources', {})];
  }));

  model.actor('lead', (r) => r.fromUser(PROMPT), [
    async (request, stream) => {
      context = leadContext(request);
      assert.ok(context, 'no Tovik context reached the model');
      const ids = { root: context.root, capability: context.capability };
      stream.item(tovikCall('tovik_delegate', {
        ...ids, turn: context.turn, revision: context.revision,
        role: 'surveyor', assignment: ASSIGNMENT, readOnly: true,
      }, 'call_delegate'));
      // The worker runs its turn: its model is being asked.
      await worker.request(0);
      const running = await tovik.waitFor('the worker in its turn',
        (s) => s.workers.some((w) => w.phase === 'working' && !['Queued', 'Codex worker started'].includes(w.progress)));
      workerID = running.workers[0].id;
      stream.item(tovikCall('tovik_team', ids, 'call_team'));
      stream.item(tovikCall('tovik_steer', { ...ids, worker: workerID, text: STEER }, 'call_steer'));
      steerSent();
      await steeredRequest;
      stream.item(tovikCall('tovik_cancel', { ...ids, worker: workerID }, 'call_cancel'));
      return [];
    },
    (request) => {
      const team = JSON.parse(request.output('call_team'));
      assert.equal(team.root, context.root);
      assert.equal(team.workers.length, 1);
      assert.equal(team.workers[0].id, workerID);
      assert.equal(team.workers[0].role, 'surveyor');
      assert.equal(team.workers[0].phase, 'working');
      assert.deepEqual(JSON.parse(request.output('call_steer')), { queued: true });
      assert.deepEqual(JSON.parse(request.output('call_cancel')), { cancelled: true });
      assert.equal(request.output('call_delegate'), 'Worker cancelled');
      return [message('The worker was stopped.')];
    },
  ]);

  const run = await h.codexExec(PROMPT, 180 * SECOND);
  assert.deepEqual(model.failures, []);
  assert.equal(run.code, 0, `codex exec failed: ${run.child.logPath}`);
  const delegated = run.events.find((e) => e.type === 'item.completed' && e.item?.tool === 'tovik_delegate');
  assert.equal(delegated?.item?.status, 'failed', 'a cancelled delegation is an error result');

  // The steering text reached the worker's model as the user's words.
  const request = await steeredRequest;
  assert.ok(request.contains(ASSIGNMENT));
  // The runtime confirmed the stop: the worker is cancelled for good.
  const cancelled = await tovik.waitFor('the worker cancelled and its stop confirmed',
    (s) => s.workers.some((w) => w.id === workerID && w.phase === 'cancelled' && w.progress === 'Worker cancelled'));
  assert.equal(cancelled.workers[0].worktree, undefined, 'a read-only worker has no worktree');

  const stopped = await tovik.stop();
  assert.equal(stopped.code, 0);
});
