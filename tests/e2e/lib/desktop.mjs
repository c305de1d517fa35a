// A private desktop for a scenario with a window: its own Xvfb (display
// chosen by the server), its own session bus and, through it, the
// accessibility bus. Every process is the harness's child, so the scenario's
// end stops and checks them as the others.
import { SECOND, until } from './harness.mjs';

export async function startDesktop(harness) {
  const xvfb = harness.spawn('xvfb', 'Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp']);
  await until('Xvfb to name its display', () => xvfb.lines.length > 0, 30 * SECOND);
  const display = `:${xvfb.lines[0].trim()}`;
  const bus = harness.spawn('session-bus', 'dbus-daemon', ['--session', '--nofork', '--print-address=1']);
  await until('the session bus address', () => bus.lines.length > 0, 30 * SECOND);
  const address = bus.lines[0].trim();
  return {
    display,
    env: {
      ...harness.env,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: address,
      QT_QPA_PLATFORM: 'xcb',
      QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1',
      QT_ACCESSIBILITY: '1',
      NO_AT_BRIDGE: '0',
    },
  };
}
