// A private desktop for a scenario with a window: its own Xvfb (display
// chosen by the server), its own session bus and, through it, the
// accessibility bus. Every process is the harness's child, so the scenario's
// end stops and checks them as the others. The pointer is moved and clicked
// with xdotool, as a person would; controls are found on the accessibility
// bus by role and name.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SECOND, until } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SCREEN = { width: 1920, height: 1080 };

class Desktop {
  constructor(harness, display, address) {
    this.harness = harness;
    this.display = display;
    this.env = {
      ...harness.env,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: address,
      QT_QPA_PLATFORM: 'xcb',
      QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1',
      QT_ACCESSIBILITY: '1',
      NO_AT_BRIDGE: '0',
    };
  }

  // Runs a desktop tool to its end without holding up the scripted model;
  // resolves with its standard output.
  run(command, args, what, ms = 90 * SECOND) {
    return new Promise((resolve, reject) => {
      const child = spawn(command, args, { env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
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

  // Saves what the screen shows into the scenario's logs, as `name`.png.
  async screenshot(name) {
    const file = path.join(this.harness.logDir, `${name}.png`);
    await this.run('import', ['-window', 'root', file], 'screenshot').catch(() => {});
    return file;
  }

  pointTo(x, y, what) {
    return this.run('xdotool', ['mousemove', '--sync', String(x), String(y)], what);
  }

  clickAt(x, y, what) {
    return this.run('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '1'], what);
  }

  // Presses these keys one after the other (xdotool's key names).
  keys(names, what) {
    return this.run('xdotool', ['key', '--delay', '100', ...names], what);
  }

  // The screen rectangle of the showing control with this AT-SPI role
  // ("push button", "page tab", "check menu item" ...) and accessible name,
  // once it shows; on failure the screen is kept in the logs. `then` is
  // passed on to find-control.py ("press", "gone", a state).
  async find(role, name, seconds = 60, ...then) {
    const what = `the ${role} "${name}" on the accessibility bus${then.length ? ` (${then[0]})` : ''}`;
    const found = await this.run('/usr/bin/python3',
      [path.join(here, 'find-control.py'), role, name, String(seconds), ...then],
      what, (seconds + 30) * SECOND).catch(async (error) => {
      await this.screenshot(`no-${role}-${name}`.replace(/[^A-Za-z0-9-]+/g, '-'));
      throw error;
    });
    return JSON.parse(found);
  }

  // Waits until no control with this role and name shows any more.
  async gone(role, name, seconds = 60) {
    await this.find(role, name, seconds, 'gone');
  }

  // Finds the control and presses it through the accessibility bus, as a
  // screen reader does: the pointer stays where it is.
  press(role, name, seconds = 60) {
    return this.find(role, name, seconds, 'press');
  }

  // Opens the resting island, at the top centre of the screen, with a click
  // and waits for its Team tab. The island ignores a click while its launch
  // greeting runs, so it clicks again until the island opens.
  async openIsland(tries = 5) {
    for (let tried = 0; tried < tries; ++tried) {
      await this.clickAt(SCREEN.width / 2, 12, 'click on the resting island');
      try {
        return await this.find('page tab', 'Tovik Team', 10);
      } catch { /* not open yet */ }
    }
    throw new Error(`the island did not open after ${tries} clicks`);
  }

  // Finds the control and clicks the middle of it with the pointer.
  async click(role, name, seconds = 60) {
    const box = await this.find(role, name, seconds);
    await this.clickAt(Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2),
      `click on the ${role} "${name}"`);
    return box;
  }
}

export async function startDesktop(harness) {
  const xvfb = harness.spawn('xvfb', 'Xvfb', ['-displayfd', '1', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp']);
  await until('Xvfb to name its display', () => xvfb.lines.length > 0, 30 * SECOND);
  const display = `:${xvfb.lines[0].trim()}`;
  const bus = harness.spawn('session-bus', 'dbus-daemon', ['--session', '--nofork', '--print-address=1']);
  await until('the session bus address', () => bus.lines.length > 0, 30 * SECOND);
  return new Desktop(harness, display, bus.lines[0].trim());
}
