// The agent team under a person's resting hand, in Tovik with its island on
// a private X display under openbox; the lead is the real Codex CLI driven
// by a scripted model, its workers held in their turns until the scenario
// lets them finish. The pointer moves and clicks with xdotool; controls are
// found on the accessibility bus, and what the island draws is read from
// the server's screen.
//
// 1. A worker's approval opens the island on its card while the pointer is
//    away; the pointer then comes onto the island's top, glides onto
//    "Allow once" and rests there: the card stays past the notice's own
//    seven seconds, and the click answers.
// 2. The pointer rests on the right end of the Team page's "Approvals"
//    while the lead's first worker starts: the click there opens the
//    approvals menu and stops no worker; the menu closed with the pointer
//    elsewhere, the button is drawn without its hover look.
// 3. The pointer rests on a worker's row while the worker above it
//    finishes: the row highlighted is the one under the pointer now, and a
//    click opens that one.
// 4. Four clicks on a worker's "Stop worker", the pointer resting, 0.3, 0.6
//    and 1.0 s apart, a new worker's card each time: one worker stops each
//    time, and no card of the worker then under the pointer opens.
// 5. The approvals menu open, the pointer resting on its first entry, while
//    the last workers end and the lead's chat goes on: the menu stays open
//    with its entries in place. Escape closes the menu and leaves the
//    island open; "Approvals" is drawn without its hover look once the
//    pointer is elsewhere, and again when the page opens anew.
//
// Every fault is collected, so one run names all of them.
//   node team-pointer.mjs CODEX_PATH
import assert from 'node:assert/strict';
import { delegateCall, leadContext } from './lib/context.mjs';
import { startDesktop } from './lib/desktop.mjs';
import { SECOND, scenario, sleep, until } from './lib/harness.mjs';
import { builtinCall, heldWorker, message } from './lib/model-server.mjs';
import { startModelAndTovik } from './lib/tovik.mjs';

const PROMPT = 'E2E lead seven: the team under a resting pointer.';
const APPROVAL = 'E2E worker seven: run a command that needs approval.';
const NOTICE_SECONDS = 7;
const TEAM = ['above', 'rested', 'below', 'fourth', 'fifth', 'sixth', 'seventh', 'eighth', 'ninth'];
// How far apart the clicks on "Stop worker" come, in ms.
const PACES = [300, 600, 1000];

const heldAs = (model, role) => heldWorker(model, role, `E2E worker ${role}: wait until the scenario lets you finish.`);

// The open island on the 1920 × 1080 screen.
const ISLAND = { x: 700, y: 0, width: 520, height: 200 };
const centre = (box) => ({ x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) });

scenario('team-pointer', async (h) => {
  h.makeProject();
  const desktop = await startDesktop(h, { windowManager: true, readsScreen: true });
  const { model, tovik } = await startModelAndTovik(h, desktop);
  const alive = (promise) => tovik.alive(promise);
  const faults = [];
  const expect = (ok, fault) => { if (!ok) faults.push(fault); };
  await desktop.pointTo(200, 900, 'the pointer far from the island');
  // The island opened anew on its Team page, whatever it showed.
  const openTeamPage = async () => {
    await desktop.keys(['Escape'], 'a menu or the island closed');
    await desktop.keys(['Escape'], 'the island closed');
    await desktop.openIsland();
    await desktop.click('page tab', 'Tovik Team');
  };

  const first = heldAs(model, 'first');
  const team = TEAM.map((role) => heldAs(model, role));
  let startFirst;
  const firstMayStart = new Promise((resolve) => { startFirst = resolve; });
  const call = (context, w) => delegateCall(context, { role: w.role, assignment: w.assignment, readOnly: true },
    `call_${w.role}`);
  const lead = model.actor('lead', (r) => r.fromUser(PROMPT), [
    (request) => [delegateCall(leadContext(request),
      { role: 'approver', assignment: APPROVAL, readOnly: false }, 'call_approver')],
    async (request) => { await firstMayStart; return [call(leadContext(request), first)]; },
    (request) => team.map((w) => call(leadContext(request), w)),
    () => [message('Every worker reported.')],
  ]);
  model.actor('approver', (r) => r.fromUser(APPROVAL), [
    () => [builtinCall('exec_command', { cmd: 'echo approved', sandbox_permissions: 'require_escalated',
      justification: 'The scenario needs an approval' }, 'call_exec')],
    () => [message('The approved command ran.')],
  ]);
  const run = h.codexExec(PROMPT, 600 * SECOND);

  // 1. The card, opened with the pointer away; the pointer glides onto
  //    "Allow once" and rests there, moving a pixel now and then.
  await alive(tovik.waitFor('the approver waiting for approval',
    (s) => s.workers.some((w) => w.phase === 'approval' && w.approvalDescription), { ms: 120 * SECOND }));
  // The notice's own time runs from here at the latest. The hand comes onto
  // the island's top first: finding "Allow once" on the accessibility bus
  // can take longer than the notice on a busy machine, and a card that went
  // before the pointer came would test nothing.
  const opened = Date.now();
  const entry = { x: centre(ISLAND).x, y: 30 };
  await desktop.pointTo(entry.x, entry.y, 'the pointer coming onto the open island');
  const allow = centre(await desktop.find('push button', 'Allow once'));
  for (let step = 1; step <= 10; ++step) {
    await desktop.pointTo(Math.round(entry.x + (allow.x - entry.x) * step / 10),
      Math.round(entry.y + (allow.y - entry.y) * step / 10), 'the pointer gliding onto "Allow once"');
  }
  for (let n = 0; Date.now() < opened + (NOTICE_SECONDS + 3) * SECOND; ++n) {
    await sleep(SECOND);
    await desktop.pointTo(allow.x + (n % 2), allow.y, 'the pointer resting on "Allow once"');
  }
  const held = await desktop.find('push button', 'Allow once', 2).catch(() => null);
  expect(held, `1: the approval card went from under the resting pointer after ${NOTICE_SECONDS} s`);
  if (held) {
    await desktop.clickHere('the click on "Allow once"');
  } else {
    await openTeamPage();
    await desktop.click('push button', 'approver, *');
    await desktop.press('push button', 'Allow once');
  }
  await alive(tovik.waitFor('the approver ready', (s) => s.workers.some((w) => w.role === 'approver' &&
    w.phase === 'ready'), { ms: 120 * SECOND }));

  // 2. The Team page with History and no active worker; the pointer rests
  //    on the right end of "Approvals" while the lead's first worker starts.
  await openTeamPage();
  await desktop.find('push button', 'History');
  const approvals = await desktop.find('push button', 'Workspace approvals');
  // The button as drawn without the pointer: a line across its middle.
  const across = () => {
    const screen = desktop.screen();
    return Array.from({ length: approvals.width },
      (_, i) => JSON.stringify(screen.pixel(approvals.x + i, centre(approvals).y))).join();
  };
  const unhovered = across();
  desktop.keepPicture('team-header-before', ISLAND);
  await desktop.pointTo(approvals.x + approvals.width - 4, Math.round(approvals.y + approvals.height / 2),
    'the pointer resting on the right end of "Approvals"');
  startFirst();
  await alive(tovik.waitFor('the first worker working',
    (s) => s.workers.some((w) => w.role === first.role && w.phase === 'working'), { ms: 120 * SECOND }));
  await desktop.find('push button', 'Cancel all active Tovik workers');
  await desktop.clickHere('the click on "Approvals"');
  // The menu open, a click on the page's title closes it: the button is
  // drawn as without the pointer again.
  await desktop.clickAt(approvals.x - 190, centre(approvals).y, 'the approvals menu closed by a click beside it');
  const unhoveredAgain = await until('"Approvals" drawn without hover', () => across() === unhovered, 5 * SECOND)
    .catch(() => false);
  desktop.keepPicture('team-header-after-menu', ISLAND);
  expect(unhoveredAgain, '2: "Approvals" kept its hover look after its menu closed with the pointer elsewhere');
  first.finish();
  const firstEnded = await alive(tovik.waitFor('the first worker ended',
    (s) => s.workers.some((w) => w.role === first.role && !['queued', 'working', 'thinking', 'searching', 'approval']
      .includes(w.phase))));
  expect(firstEnded.workers.find((w) => w.role === first.role).phase === 'ready',
    '2: the click meant for "Approvals" stopped the first worker');

  // 3. Five workers listed; the pointer rests on the second row while the
  //    worker of the first finishes.
  for (const w of team) await alive(tovik.waitFor(`${w.role} listed`, (s) => s.workers.some((x) => x.role === w.role)));
  await openTeamPage();
  const row = (w, seconds = 60) => desktop.find('push button', `${w.role}, *`, seconds);
  // The lead's calls reserve their workers in any order: the rows say which
  // is above which.
  const boxes = new Map();
  for (const w of team) boxes.set(w, await row(w));
  const [above, rested, below] = [...team].sort((a, b) => boxes.get(a).y - boxes.get(b).y);
  const restedBox = boxes.get(rested);
  const spot = centre(restedBox);
  await desktop.pointTo(spot.x, spot.y, `the pointer resting on ${rested.role}'s row`);
  // A row's own background, right of its status word.
  const lit = (box) => desktop.screen().pixel(box.x + box.width - 2, centre(box).y).r > 6;
  await until(`${rested.role}'s row highlighted under the pointer`, () => lit(restedBox), 10 * SECOND);
  above.finish();
  await alive(tovik.waitFor(`${above.role} ready`,
    (s) => s.workers.some((w) => w.role === above.role && w.phase === 'ready')));
  const moved = await until(`${rested.role}'s row moving up`, async () => {
    const box = await row(rested, 2);
    return box.y < restedBox.y && box;
  }, 30 * SECOND, 100);
  const belowBox = await row(below);
  expect(belowBox.y <= spot.y && spot.y < belowBox.y + belowBox.height,
    `3: ${below.role}'s row did not come under the pointer (${JSON.stringify(belowBox)})`);
  const highlightFollowed = await until('the highlight on the row under the pointer',
    () => lit(belowBox) && !lit(moved), 5 * SECOND).catch(() => false);
  desktop.keepPicture('team-row-moved', ISLAND);
  expect(highlightFollowed, `3: the highlight stayed on ${rested.role}'s row, ${below.role}'s is under the pointer`);
  // The person looks, then clicks.
  await sleep(SECOND);
  await desktop.clickHere(`the click on ${below.role}'s row`);
  const card = await desktop.find('label', below.role, 10).catch(() => null);
  expect(card, `3: the click under the pointer did not open ${below.role}'s card`);

  // 4. Four clicks on "Stop worker" at each pace, from one resting place.
  if (!card) await desktop.click('push button', `${below.role}, *`);
  const ended = (s, w) => s.workers.some((x) => x.role === w.role && ['ready', 'cancelled', 'failed'].includes(x.phase));
  const meant = [];
  for (const [round, pace] of PACES.entries()) {
    let chosen = below;
    if (round > 0) {
      // The worker of the topmost row still working, opened anew.
      await openTeamPage();
      const latest = tovik.latest();
      const working = team.filter((w) => w !== above && !ended(latest, w) && !meant.includes(w));
      const tops = await Promise.all(working.map(async (w) => ({ w, box: await row(w, 10).catch(() => null) })));
      chosen = tops.filter((t) => t.box).sort((a, b) => a.box.y - b.box.y)[0].w;
      await desktop.click('push button', `${chosen.role}, *`);
      await desktop.find('label', chosen.role, 10);
    }
    meant.push(chosen);
    const stop = centre(await desktop.find('push button', 'Stop worker'));
    await desktop.pointTo(stop.x, stop.y, 'the pointer on "Stop worker"');
    await desktop.clickHere(`four clicks on ${chosen.role}'s "Stop worker" ${pace} ms apart`, 4, pace);
    await alive(tovik.waitFor(`${chosen.role} stopped`,
      (s) => s.workers.some((w) => w.role === chosen.role && w.phase === 'cancelled')));
    const cardOpen = await desktop.find('push button', 'Stop worker', 1).catch(() => null);
    expect(!cardOpen, `4: after ${pace} ms clicks, a card with "Stop worker" under the resting pointer was open`);
  }

  // 5. The approvals menu open under the resting pointer while the last
  //    workers end and the lead's chat, told their results, goes on to its
  //    end.
  await openTeamPage();
  const menuButton = await desktop.click('push button', 'Workspace approvals');
  await desktop.find('push button', 'Workspace approvals', 10, 'pressed');
  // The first entry, the lead chat's toggle, just under the button.
  const firstEntry = { x: menuButton.x + 40, y: menuButton.y + menuButton.height + 12 };
  await desktop.pointTo(firstEntry.x, firstEntry.y, 'the pointer resting on the menu\'s first entry');
  // A line across the entry, above the pointer's own picture.
  const menuLine = () => {
    const screen = desktop.screen();
    return Array.from({ length: 160 },
      (_, i) => JSON.stringify(screen.pixel(firstEntry.x - 30 + i, firstEntry.y - 4))).join();
  };
  // The entry drawn as hovered, before anything changes: the same line in
  // five readings running (Tovik may still be drawing the hover when busy).
  let settled = 0;
  let shownMenu = menuLine();
  await until('the approvals menu drawn under the pointer', () => {
    const now = menuLine();
    settled = now === shownMenu ? settled + 1 : 0;
    shownMenu = now;
    return settled >= 5;
  }, 10 * SECOND, 100);
  desktop.keepPicture('team-approvals-menu-before', { x: ISLAND.x, y: 0, width: ISLAND.width, height: 320 });
  // The menu is watched from before the workers end until a while after
  // the page has followed: drawn as it was all along, and still open.
  let watching = true;
  let redrawn = false;
  const watcher = (async () => {
    for (; watching && !redrawn; await sleep(100)) redrawn = menuLine() !== shownMenu;
  })();
  const working = team.filter((w) => !ended(tovik.latest(), w));
  for (const w of team) w.finish();
  const last = await alive(tovik.waitFor('every worker of the team ended and the lead\'s turn over',
    (s) => team.every((w) => ended(s, w)) && s.roots.every((r) => r.phase !== 'Working'), { ms: 180 * SECOND }));
  for (const w of working) await desktop.gone('push button', `${w.role}, *`, 30);
  const menuClosed = await until('the approvals menu closing', async () =>
    !(await desktop.find('push button', 'Workspace approvals', 1, 'pressed').catch(() => null)), 3 * SECOND, 250)
    .then(() => true, () => false);
  watching = false;
  await watcher;
  desktop.keepPicture('team-approvals-menu-after', { x: ISLAND.x, y: 0, width: ISLAND.width, height: 320 });
  expect(!menuClosed, '5: the approvals menu closed when the workers ended');
  expect(!redrawn, '5: the approvals menu\'s entries were drawn anew or moved when the workers ended');
  if (!menuClosed) {
    await desktop.keys(['Escape'], 'Escape in the approvals menu');
    await until('the approvals menu closed by Escape', () => menuLine() !== shownMenu, 5 * SECOND);
    const islandClosed = await desktop.gone('page tab', 'Tovik Team', 3).then(() => true, () => false);
    expect(!islandClosed, '5: Escape in the approvals menu closed the island');
  }
  const title = await desktop.find('label', 'Team', 10).catch(() => null);
  if (title) await desktop.pointTo(centre(title).x, centre(title).y, 'the pointer on the page\'s title');
  const plain = await until('"Approvals" drawn without hover', () => across() === unhovered, 5 * SECOND)
    .then(() => true, () => false);
  expect(plain, '5: "Approvals" kept its hover look after its menu closed with Escape');
  await openTeamPage();
  const plainAgain = await until('"Approvals" drawn without hover', () => across() === unhovered, 5 * SECOND)
    .then(() => true, () => false);
  expect(plainAgain, '5: "Approvals" drawn hovered when the page opened again');

  const stopped = team.filter((w) => last.workers.find((x) => x.role === w.role).phase === 'cancelled');
  expect(stopped.length === meant.length && meant.every((w) => stopped.includes(w)),
    `4: the clicks on "Stop worker" were meant for ${meant.map((w) => w.role).join(', ')}, ` +
    `and stopped ${stopped.map((w) => w.role).join(', ')}`);

  const done = await alive(run);
  assert.deepEqual(model.failures, []);
  assert.equal(done.code, 0, `codex exec failed: ${done.child.logPath}`);
  assert.ok(lead.requests.length >= 4, 'the lead never heard back from its workers');
  assert.deepEqual(faults, [], `the page under the pointer:\n${faults.join('\n')}`);
  const stoppedTovik = await tovik.stop();
  assert.equal(stoppedTovik.code, 0);
}, 840 * SECOND);
