// The lead's own Codex, in Ask for approval, asks to run a command, and the
// user has chosen to decide its requests in Tovik: with the island on a
// private X display, the Team page's "Workspace approvals" menu (found on
// the accessibility bus by its name, clicked with the pointer) switches on
// "Review this chat in Tovik"; the request then opens the island on the
// lead's card, "Decline" is clicked there, and Codex is told so: the model
// reads the decline and the command never runs.
//
// Then the lead asks again, round after round, and each request is answered
// with the pointer resting on its approval row: the pointer clicks the row on
// the Team list and stays there while the card it opened is answered through
// the accessibility bus, so the card goes and the list comes back under the
// pointer. Tovik stays up and the model reads every answer.
//   node lead-approval.mjs CODEX_PATH
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { leadContext } from './lib/context.mjs';
import { startDesktop } from './lib/desktop.mjs';
import { SECOND, scenario } from './lib/harness.mjs';
import { builtinCall, message } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead six: a command of the lead itself is declined in the island.';
const REASON = 'Leave a marker outside the project';
const DECLINED = 'Declined by you in Tovik.';
// The answers of the rounds with the pointer on the approval row.
const ROUNDS = ['Allow once', 'Decline', 'Allow once'];

scenario('lead-approval', async (h) => {
  h.makeProject();
  const desktop = await startDesktop(h);
  const { model, tovik } = await startModelAndTovik(h, desktop);
  const marker = path.join(h.home, 'lead-marker.txt');
  const roundMarker = (n) => path.join(h.home, `round-${n}.txt`);
  const roundCall = (n) => builtinCall('exec_command',
    { cmd: `echo ran > ${roundMarker(n)}`, sandbox_permissions: 'require_escalated', justification: REASON },
    `call_round${n}`);

  let context;
  let connected;
  const rootConnected = new Promise((resolve) => { connected = resolve; });
  let reviewOn;
  const reviewed = new Promise((resolve) => { reviewOn = resolve; });
  const lead = model.actor('lead', (r) => r.fromUser(PROMPT), [
    async (request) => {
      context = leadContext(request);
      assert.ok(context, 'no Tovik context reached the model');
      connected(context.root);
      // The command is asked for only once the chat is reviewed in Tovik.
      await reviewed;
      return [builtinCall('exec_command',
        { cmd: `echo ran > ${marker}`, sandbox_permissions: 'require_escalated', justification: REASON },
        'call_exec')];
    },
    ...ROUNDS.map((_, n) => () => [roundCall(n)]),
    () => [message('Every request was answered.')],
  ]);

  const run = h.codexExec(PROMPT, 240 * SECOND,
    ['-c', 'approval_policy="on-request"', '-c', 'sandbox_mode="workspace-write"']);
  const root = await rootConnected;

  // A click on the resting island opens it; its Team tab shows the page.
  await desktop.openIsland();
  await desktop.click('page tab', 'Tovik Team');
  await desktop.click('push button', 'Workspace approvals');
  // The open menu is a popup, which the accessibility bus does not list: its
  // button shows pressed while it is open, and its first item, the one
  // chat's toggle, is chosen with the keys.
  await desktop.find('push button', 'Workspace approvals', 10, 'pressed');
  await desktop.keys(['Down', 'Return'], 'the chat\'s toggle chosen');
  await tovik.waitFor('manual review on for the lead chat', (s) => s.manualReviewRoots.includes(root));
  // Escape closes the island; the pointer rests in the notch zone beside
  // it, so the notice of the request stays until the click.
  await desktop.keys(['Escape'], 'the island closed');
  await desktop.gone('page tab', 'Tovik Team');
  await desktop.pointTo(1160, 100, 'pointer beside the island');
  reviewOn();

  // The request waits in Tovik and opens the island on the lead's card,
  // whose "Decline" answers it.
  await tovik.waitFor('the lead approval waiting', (s) => s.mainApprovals.some((a) => a.rootID === root),
    { ms: 120 * SECOND });
  await desktop.click('push button', 'Decline');

  const answered = await lead.request(1);
  const output = answered.output('call_exec');
  assert.ok(output?.includes(DECLINED), `the model was not told of the decline: ${output}`);

  const seen = new Set();
  for (const [n, answer] of ROUNDS.entries()) {
    const waiting = await tovik.alive(tovik.waitFor(`the approval of round ${n}`,
      (s) => s.mainApprovals.some((a) => a.rootID === root && !seen.has(a.id)), { ms: 120 * SECOND }));
    const approval = waiting.mainApprovals.find((a) => a.rootID === root && !seen.has(a.id));
    seen.add(approval.id);
    // The island, held open by the pointer, shows the request as a row on
    // the Team list; the pointer rests on it and clicks it there.
    const row = await desktop.find('push button', 'Review *');
    await desktop.clickAt(Math.round(row.x + row.width / 2), Math.round(row.y + row.height / 2),
      `click on the approval row of round ${n}`);
    await desktop.press('push button', answer);
    await tovik.alive(tovik.waitFor(`the approval of round ${n} answered`,
      (s) => !s.mainApprovals.some((a) => a.id === approval.id)));
    const reply = (await tovik.alive(lead.request(2 + n))).output(`call_round${n}`);
    if (answer === 'Decline') {
      assert.ok(reply?.includes(DECLINED), `round ${n}: the model was not told of the decline: ${reply}`);
      assert.ok(!fs.existsSync(roundMarker(n)), `round ${n}: the declined command ran`);
    } else {
      assert.ok(!reply?.includes(DECLINED), `round ${n}: the allowed command was declined: ${reply}`);
      assert.ok(fs.existsSync(roundMarker(n)), `round ${n}: the allowed command did not run`);
    }
  }

  const done = await tovik.alive(run);
  assert.deepEqual(model.failures, []);
  assert.equal(done.code, 0, `codex exec failed: ${done.child.logPath}`);
  assert.ok(!fs.existsSync(marker), 'the declined command ran');
  await tovik.waitFor('the lead approval gone', (s) => !s.mainApprovals.some((a) => a.rootID === root));

  const stopped = await tovik.stop();
  assert.equal(stopped.code, 0);
});
