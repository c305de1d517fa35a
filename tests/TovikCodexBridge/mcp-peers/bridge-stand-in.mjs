// A stand-in for the app's bridge socket: the frame format, the token check
// and the answers and refusals of the root-scoped operations for one root.
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const ROOT = 'root-1';
export const CAPABILITY = 'cap-1';
const TURN = 'turn-1';
const REVISION = 1;

function reply(operation, payload, state) {
  const text = (key) => typeof payload?.[key] === 'string' && payload[key] !== '';
  const rootScoped = ['reserve', 'team', 'reassess', 'cancel', 'steer'];
  if (!rootScoped.includes(operation)) throw new Error('Unsupported Tovik operation.');
  if (!text('root')) throw new Error('Missing root.');
  if (payload.root !== ROOT || payload.capability !== CAPABILITY) {
    throw new Error("Use the capability from this root's current Tovik hook context.");
  }
  const active = state.workers.filter((w) => w.active);
  switch (operation) {
    case 'team':
      return {
        root: ROOT, turn: TURN, revision: REVISION, paused: false, mainReviewCount: 0, hookDiagnostics: [],
        manualReview: { enabled: false, ready: false, reason: 'disabled', focused: false, pendingCount: 0 },
        workers: state.workers.map((w) => ({
          id: w.id, role: w.role, phase: w.active ? 'working' : 'cancelled', revision: REVISION,
          worktree: null, progress: 'Working', owned: true })),
      };
    case 'reassess': {
      const ids = (v) => Array.isArray(v) && v.every((x) => typeof x === 'string');
      if (!ids(payload.keep) || !ids(payload.cancel) || !Number.isInteger(payload.revision)) {
        throw new Error('Invalid reassessment.');
      }
      if (payload.turn !== TURN || payload.revision !== REVISION) {
        throw new Error('Stale or unknown root/turn/revision. Use the current Tovik hook context.');
      }
      const named = [...payload.keep, ...payload.cancel];
      const exact = named.length === active.length && active.every((w) => named.filter((n) => n === w.id).length === 1);
      if (!exact) throw new Error('Account for every active Tovik worker exactly once.');
      for (const w of active) if (payload.cancel.includes(w.id)) w.active = false;
      return { reassessed: true };
    }
    case 'cancel': {
      if (payload.worker === undefined) {
        for (const w of active) w.active = false;
        return { cancelled: true };
      }
      const worker = state.workers.find((w) => w.id === payload.worker);
      if (!worker) throw new Error('Worker belongs to another task or is managed by Codex.');
      worker.active = false;
      return { cancelled: true };
    }
    case 'steer': {
      if (!text('worker')) throw new Error('Missing worker.');
      if (!text('text')) throw new Error('Missing text.');
      const worker = active.find((w) => w.id === payload.worker);
      if (!worker || Buffer.byteLength(payload.text) > 16000) throw new Error('Invalid worker steering.');
      return { queued: true };
    }
    default:
      throw new Error('Reservations are not part of this stand-in.');
  }
}

// Serves the bridge directory of `home` until `close()`; `requests` records
// every authenticated request in order.
export async function startBridge(home) {
  const dir = path.join(home, '.local/share/Tovik/Codex');
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const token = 'a'.repeat(64);
  fs.writeFileSync(path.join(dir, 'bridge.token'), token + '\n', { mode: 0o600 });
  const state = {
    workers: [
      { id: 'w-1', role: 'tester', active: true },
      { id: 'w-2', role: 'reviewer', active: true },
    ],
  };
  const requests = [];
  const server = net.createServer((socket) => {
    let buffer = Buffer.alloc(0);
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (buffer.length < 4) return;
      const length = buffer.readUInt32BE(0);
      if (buffer.length < 4 + length) return;
      let answer;
      try {
        const request = JSON.parse(buffer.subarray(4, 4 + length).toString('utf8'));
        if (request.token !== token) {
          answer = { ok: false, error: 'Bridge request rejected.' };
        } else {
          requests.push({ operation: request.operation, payload: request.payload });
          answer = { ok: true, payload: reply(request.operation, request.payload, state) };
        }
      } catch (error) {
        answer = { ok: false, error: error.message };
      }
      const body = Buffer.from(JSON.stringify(answer), 'utf8');
      const head = Buffer.alloc(4);
      head.writeUInt32BE(body.length, 0);
      socket.end(Buffer.concat([head, body]));
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(path.join(dir, 'bridge.sock'), resolve);
  });
  return { requests, state, close: () => new Promise((resolve) => server.close(resolve)) };
}

export function temporaryHome(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}
