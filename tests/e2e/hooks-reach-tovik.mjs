// The hooks of a real `codex exec` reach Tovik: the lead session's context
// with its capability reaches the model, the capability opens Tovik's tools
// (whose use the PostToolUse hook reports), and the snapshot shows the root
// connected at the session's start, working while the model is asked, ready
// once the turn stopped and disconnected when the session ended.
//   node hooks-reach-tovik.mjs CODEX_PATH
import assert from 'node:assert/strict';
import { leadContext } from './lib/context.mjs';
import { scenario } from './lib/harness.mjs';
import { message, tovikCall } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead one: say hello.';

scenario('hooks-reach-tovik', async (h) => {
  h.makeProject();
  const { model, tovik } = await startModelAndTovik(h);

  let context;
  model.actor('lead', (r) => r.fromUser(PROMPT), [
    async (request) => {
      context = leadContext(request);
      assert.ok(context, `no Tovik context reached the model: ${request.texts().slice(-4).join('\n---\n')}`);
      // The model is asked while the turn runs: Tovik shows the root working.
      await tovik.waitFor('the lead root working',
        (s) => s.roots.some((r) => r.id === context.root && r.phase === 'Working'));
      return [tovikCall('tovik_team', { root: context.root, capability: context.capability }, 'call_team')];
    },
    (request) => {
      const team = JSON.parse(request.output('call_team'));
      assert.equal(team.root, context.root);
      assert.equal(team.turn, context.turn);
      assert.equal(team.revision, 1);
      assert.deepEqual(team.workers, []);
      return [tovikCall('tovik_team', { root: context.root, capability: context.capability }, 'call_team_again')];
    },
    (request) => {
      // The first call's PostToolUse hook reached Tovik as a usable event.
      const [trace] = JSON.parse(request.output('call_team_again')).hookDiagnostics;
      assert.equal(trace.turn, context.turn);
      assert.equal(trace.completionEvents, 1);
      assert.deepEqual(trace.dropped, {});
      return [message('Hello from the lead.')];
    },
  ]);

  const run = await h.codexExec(PROMPT);
  assert.deepEqual(model.failures, []);
  assert.equal(run.code, 0, `codex exec failed: ${run.child.logPath}`);
  const thread = run.events.find((e) => e.type === 'thread.started')?.thread_id;
  assert.equal(context.root, thread, 'the root is the lead session');
  assert.equal(context.revision, 1);
  const agentMessage = run.events.filter((e) => e.type === 'item.completed' && e.item?.type === 'agent_message');
  assert.equal(agentMessage.at(-1)?.item?.text, 'Hello from the lead.');

  // The session's start came first: the root, connected, without a turn.
  const first = tovik.snapshots.find((s) => s.roots.some((r) => r.id === thread)).roots.find((r) => r.id === thread);
  assert.deepEqual([first.phase, first.revision, first.turnID], ['Connected', 0, '']);
  const working = tovik.snapshots.findIndex((s) => s.roots.some((r) => r.id === thread && r.phase === 'Working'));
  const ready = await tovik.waitFor('the lead root ready after its turn stopped',
    (s) => s.roots.some((r) => r.id === thread && r.phase === 'Ready' && r.turnID === context.turn),
    { from: working + 1 });
  assert.equal(ready.roots.find((r) => r.id === thread).model, 'scripted-model');
  // `codex exec` ends its session when it is done.
  await tovik.waitFor('the lead root disconnected after the session ended',
    (s) => s.roots.some((r) => r.id === thread && r.phase === 'Disconnected'));

  const stopped = await tovik.stop();
  assert.equal(stopped.code, 0);
});
