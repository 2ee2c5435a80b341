// Whether the open conversation `ref` shows, as the user's own, a message the send made: one not
// among `known` (the user's own rows shown before the send pressed), not dated before `since`
// (seconds since 1970), holding `words`, or a file when `file` is set. Looks for up to `waitMs`.
// Answers one JSON text: `seen`, and `own`, the ids of the user's own rows shown now (what a later
// look is given as known). The capture's readings of a row come before this part.
const LOOK_MS = 200;
const counters = { unknownMediaTypes: 0, clockAsText: 0 };
const squeezed = (text) => String(text || '').replace(/\s+/g, ' ').trim();
const wanted = words === null ? null : squeezed(words);
const knownIds = new Set(known);

function ownRows() {
  const main = document.querySelector('#main');
  if (!main || tarvoChatRef(main) !== ref) return null;
  const rows = [];
  for (const row of tarvoMsgRows(main)) {
    const id = tarvoRowId(row);
    if (!id) continue;
    const model = tarvoMsgModel(row);
    let fromMe = null;
    try {
      if (typeof model.__x_id.fromMe === 'boolean') fromMe = model.__x_id.fromMe;
    } catch (e) {}
    if (fromMe === null) fromMe = id.startsWith('true_') || !!row.querySelector('[data-testid="tail-out"]');
    if (fromMe) rows.push({ id, row, model });
  }
  return rows;
}

function madeBySend({ id, row, model }) {
  if (knownIds.has(id)) return false;
  let t = null;
  try {
    t = model.__x_t;
  } catch (e) {}
  if (typeof t === 'number' && t < since) return false;
  const media = tarvoMedia(model, counters);
  if (file) return media !== null || !!row.querySelector('img[src^="blob:"], video, audio');
  if (wanted === null || media !== null) return false;
  const said = [tarvoBubbleText(row, true, counters)];
  try {
    if (typeof model.__x_body === 'string') said.push(model.__x_body);
  } catch (e) {}
  return said.some((text) => squeezed(text) === wanted);
}

let rows = ownRows();
let seen = !!rows && rows.some(madeBySend);
for (let waited = 0; !seen && waited < waitMs; waited += LOOK_MS) {
  await new Promise((resolve) => setTimeout(resolve, LOOK_MS));
  rows = ownRows();
  seen = !!rows && rows.some(madeBySend);
}
return JSON.stringify({ seen, own: rows ? rows.map((entry) => entry.id) : [], conversation: rows !== null });
