import { tovikCall } from './model-server.mjs';

// The lead session's Tovik context as the model receives it from the hooks.
const CONTEXT = /Tovik is connected to this Codex task \(root=([^,]+), turn=([^,]*), revision=(\d+), capability=([^)\s]+)\)/;

// {root, turn, revision, capability} of the newest context in the request, or
// undefined when none reached the model.
export function leadContext(request) {
  let found;
  for (const text of request.texts()) {
    const match = CONTEXT.exec(text);
    if (match) found = { root: match[1], turn: match[2], revision: Number(match[3]), capability: match[4] };
  }
  return found;
}

// The lead's call of `tovik_delegate` under `context`, with the worker's
// `fields` (role, assignment, readOnly ...).
export function delegateCall(context, fields, callID) {
  const { root, turn, revision, capability } = context;
  return tovikCall('tovik_delegate', { root, turn, revision, capability, ...fields }, callID);
}
