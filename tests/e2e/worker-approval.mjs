// A worker's Codex asks to run a command outside its sandbox: the request
// reaches Tovik, whose snapshot shows the worker waiting for approval with
// the complete review text; cancelling the worker then ends it cleanly: the
// command never runs, the approval is gone and the worker's Codex with it.
//   node worker-approval.mjs CODEX_PATH
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { leadContext } from './lib/context.mjs';
import { SECOND, scenario } from './lib/harness.mjs';
import { builtinCall, message, tovikCall } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead four: a worker needs a command approved.';
const ASSIGNMENT = 'E2E worker four: leave a marker outside your worktree.';
const REASON = 'Leave the marker the lead asked for';

scenario('worker-approval', async (h) => {
  h.makeProject();
  const { model, tovik } = await startModelAndTovik(h);
  const marker = path.join(h.home, 'approved-marker.txt');
  const command = `echo approved > ${marker}`;

  let context;
  let waiting;
  model.actor('lead', (r) => r.fromUser(PROMPT), [
    async (request, stream) => {
      context = leadContext(request);
      assert.ok(context, 'no Tovik context reached the model');
      const ids = { root: context.root, capability: context.capability };
      stream.item(tovikCall('tovik_delegate', {
        ...ids, turn: context.turn, revision: context.revision,
        role: 'marker', assignment: ASSIGNMENT, readOnly: false,
      }, 'call_delegate'));
      const snapshot = await tovik.waitFor('the worker waiting for approval',
        (s) => s.workers.some((w) => w.phase === 'approval'));
      waiting = snapshot.workers.find((w) => w.phase === 'approval');
      stream.item(tovikCall('tovik_cancel', { ...ids, worker: waiting.id }, 'call_cancel'));
      return [];
    },
    (request) => {
      assert.deepEqual(JSON.parse(request.output('call_cancel')), { cancelled: true });
      assert.equal(request.output('call_delegate'), 'Worker cancelled');
      return [message('The worker was stopped before its command ran.')];
    },
  ]);
  // One answer only: a cancelled worker asks its model nothing more.
  model.actor('worker', (r) => r.fromUser(ASSIGNMENT), [
    () => [builtinCall('exec_command',
      { cmd: command, sandbox_permissions: 'require_escalated', justification: REASON })],
  ]);

  const run = await h.codexExec(PROMPT, 180 * SECOND);
  assert.deepEqual(model.failures, []);
  assert.equal(run.code, 0, `codex exec failed: ${run.child.logPath}`);

  // What Tovik showed while the worker waited: the complete review text.
  assert.equal(waiting.progress, 'Needs approval: item/commandExecution/requestApproval');
  assert.match(waiting.approvalID, /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$/);
  const lines = waiting.approvalDescription.split('\n');
  assert.match(lines[0], /^Command: .*echo approved > /);
  assert.ok(lines[0].includes(marker), lines[0]);
  assert.deepEqual(lines.slice(1), [
    'Action: command',
    '',
    `Working directory: ${waiting.worktree}`,
    `Reason: ${REASON}`,
    'Additional permissions (complete JSON):',
    'null',
    'Network approval context (complete JSON):',
    'null',
  ]);
  assert.equal(path.dirname(waiting.worktree), path.join(h.bridge, 'Worktrees'));

  // Cancelled: stopped for good, the request withdrawn, the command never run.
  const ended = await tovik.waitFor('the worker cancelled and its stop confirmed',
    (s) => s.workers.some((w) => w.id === waiting.id && w.phase === 'cancelled' && w.progress === 'Worker cancelled'));
  const worker = ended.workers.find((w) => w.id === waiting.id);
  assert.equal(worker.approvalDescription, undefined);
  assert.equal(worker.approvalID, undefined);
  assert.deepEqual(ended.submittedApprovals, {});
  assert.ok(!fs.existsSync(marker), 'the command ran without approval');
  assert.ok(!h.leftovers().some((p) => / app-server --stdio$/.test(p.command)), "the worker's Codex still runs");

  const stopped = await tovik.stop();
  assert.equal(stopped.code, 0);
});
