// The lead's model calls `tovik_delegate` with the capability from its hook
// context; Tovik reserves a worker, the helper runs it as `codex app-server
// --stdio` in a worktree of its own on the same scripted model, and the
// worker's answer comes back to the lead as the tool's result.
//   node delegate-worker.mjs CODEX_PATH
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { delegateCall, leadContext } from './lib/context.mjs';
import { scenario } from './lib/harness.mjs';
import { message } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead two: have a worker read the README.';
const ASSIGNMENT = 'E2E worker two: report the title of README.md.';
const RESULT = 'The README is titled "Sample project".';

scenario('delegate-worker', async (h) => {
  h.makeProject();
  const head = h.git('rev-parse', 'HEAD').trim();
  // Uncommitted work in the project stays out of the worker's worktree.
  fs.writeFileSync(path.join(h.project, 'draft.txt'), 'not committed\n');
  const { model, tovik } = await startModelAndTovik(h);

  let context;
  let workerProcess;
  const lead = model.actor('lead', (r) => r.fromUser(PROMPT), [
    (request) => {
      context = leadContext(request);
      assert.ok(context, 'no Tovik context reached the model');
      return [delegateCall(context, { role: 'reader', assignment: ASSIGNMENT, readOnly: false }, 'call_delegate')];
    },
    () => [message('The worker has reported back.')],
  ]);
  model.actor('worker', (r) => r.fromUser(ASSIGNMENT), [
    async (request) => {
      assert.ok(request.contains('You are a Tovik-owned Codex worker.'), 'the worker lacks its instructions');
      // Tovik's own tools are switched off for the worker.
      assert.ok(!request.toolNames().some((t) => t.startsWith('mcp__tovik/')), request.toolNames().join(' '));
      // While the model is asked, the worker is a Codex app server marked
      // as managed, in its own worktree.
      // A child the server has forked but not yet exec'd still bears its
      // command line: only a server whose parent is none counts.
      const matching = h.leftovers().filter((p) => / app-server --stdio$/.test(p.command));
      const servers = matching.filter((p) => !matching.some((q) => q.pid === p.ppid));
      assert.equal(servers.length, 1, JSON.stringify(servers.map((p) => p.command)));
      workerProcess = servers[0];
      assert.equal(workerProcess.env.TOVIK_MANAGED_WORKER, '1');
      const running = await tovik.waitFor('the worker working in its worktree',
        (s) => s.workers.some((w) => w.phase === 'working' && w.worktree));
      assert.equal(workerProcess.cwd, running.workers[0].worktree);
      return [message(RESULT)];
    },
  ]);

  const run = await h.codexExec(PROMPT);
  assert.deepEqual(model.failures, []);
  assert.equal(run.code, 0, `codex exec failed: ${run.child.logPath}`);

  // The lead got the worker's result as the tool's result.
  const returned = JSON.parse(lead.requests[1].output('call_delegate'));
  const snapshot = await tovik.waitFor('the worker ready with its result',
    (s) => s.workers.some((w) => w.phase === 'ready'));
  const worker = snapshot.workers[0];
  assert.equal(snapshot.workers.length, 1);
  assert.deepEqual(returned, {
    worker: worker.id, root: context.root, turn: context.turn, revision: context.revision,
    runtimeThread: returned.runtimeThread, result: RESULT, worktree: worker.worktree, reviewRequired: true,
  });
  assert.match(returned.runtimeThread, /^[0-9a-f-]{36}$/);
  assert.equal(worker.result, RESULT);
  assert.equal(worker.rootID, context.root);
  assert.equal(worker.role, 'reader');
  assert.equal(worker.progress, 'Ready for lead review');

  // The worktree stays for review: Tovik's own folder, at the project's
  // HEAD, without the uncommitted file.
  assert.equal(path.dirname(worker.worktree), path.join(h.bridge, 'Worktrees'));
  assert.equal(h.git('-C', worker.worktree, 'rev-parse', 'HEAD').trim(), head);
  assert.ok(fs.existsSync(path.join(worker.worktree, 'README.md')));
  assert.ok(!fs.existsSync(path.join(worker.worktree, 'draft.txt')));

  const stopped = await tovik.stop();
  assert.equal(stopped.code, 0);
});
