// The Slack integration as the workspace server relays it: connections made
// through a stand-in sign-in, channels, members, messages newest first by
// cursor, direct messages, files through the server's own file proxy, what is
// sent into a channel, and the member map. New messages and connection
// changes go out on the plain tenant channel.
import { invalid, notFound } from '../http.mjs';
import { dashed } from '../realtime/channels.mjs';
import { Reply } from '../router.mjs';
import { escapeHtml } from '../http.mjs';
import { PIXEL_PNG } from '../fixtures/slack.mjs';

const PAGE_SIZE = 30;

const plainChannel = (ws) => `private-tenant.${dashed(ws.tenant.id)}`;

function connectionOf(ctx) {
  const slack = ctx.store('slack');
  const connection = slack.connections.find((c) => c.id === ctx.params.connection);
  if (!connection) throw notFound('No such Slack connection.');
  return { slack, connection };
}

function channelOf(ctx) {
  const { slack, connection } = connectionOf(ctx);
  const channel = (slack.channels[connection.id] ?? []).find((c) => c.id === ctx.params.channel);
  if (!channel) throw notFound('No such channel.');
  return { slack, connection, channel };
}

function comment(value) {
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw invalid({ initial_comment: ['The comment must be text.'] });
  return value;
}

const nextTs = (slack) => {
  slack.nextId += 1;
  return `${(Date.now() / 1000).toFixed(0)}.${String(slack.nextId).padStart(6, '0')}`;
};

// Stored file addresses are paths of the proxy; answers carry them whole.
function absolute(ws, message) {
  const copy = structuredClone(message);
  for (const file of copy.files ?? []) {
    for (const key of ['thumb_url', 'download_url'])
      if (typeof file[key] === 'string' && file[key].startsWith('/')) file[key] = ws.origin + file[key];
  }
  for (const block of copy.blocks ?? []) {
    const image = block?.accessory?.image_url;
    if (typeof image === 'string' && image.startsWith('/')) block.accessory.image_url = ws.origin + image;
  }
  return copy;
}

const listOf = (slack, connectionId, channelId) => {
  const byChannel = (slack.messages[connectionId] ??= {});
  return (byChannel[channelId] ??= []);
};

/** Stores a message and tells the workspace's pages. */
export function deliver(sim, ws, connection, channel, message) {
  const slack = ws.store.slack;
  listOf(slack, connection.id, channel.id).push(message);
  sim.broadcast(ws, plainChannel(ws), 'slack.message.received', {
    team_id: connection.team_id,
    channel_id: channel.id,
    channel_name: channel.name,
    is_private: channel.is_private === true,
    message: absolute(ws, message),
  });
}

// A page of messages, newest first, from the cursor (an offset).
function page(ws, list, cursor) {
  const newestFirst = [...list].sort((a, b) => Number.parseFloat(b.ts) - Number.parseFloat(a.ts));
  const from = cursor === null || cursor === '' ? 0 : Number.parseInt(cursor, 10);
  if (!Number.isInteger(from) || from < 0) throw invalid({ cursor: ['The cursor is not one of ours.'] });
  const messages = newestFirst.slice(from, from + PAGE_SIZE).map((m) => absolute(ws, m));
  const more = from + PAGE_SIZE < newestFirst.length;
  return { messages, has_more: more, next_cursor: more ? String(from + PAGE_SIZE) : null };
}

function sender(ctx, slack, connection) {
  const link = (slack.links[connection.id] ?? []).find((l) => l.user_id === ctx.user.id);
  const member = link && (slack.users[connection.id] ?? []).find((u) => u.id === link.slack_user_id);
  return member
    ? { user_id: member.id, user_name: member.display_name || member.name, user_avatar: '' }
    : { user_id: 'U0VASK', user_name: 'Vask', user_avatar: '' };
}

const text = (value, field = 'text') => {
  if (typeof value !== 'string' || value.trim() === '') throw invalid({ [field]: ['Write something to send.'] });
  return value;
};

export function register({ router }) {
  router.get('/api/slack/connections', (ctx) => ({ connections: structuredClone(ctx.store('slack').connections) }));

  // The stand-in for Slack's authorisation page: allowing connects "Acme Design" and
  // returns to the desktop by its link, or to the page with `slack_connected`.
  router.post('/api/slack/oauth/initiate', (ctx) => {
    const slack = ctx.store('slack');
    slack.nextId += 1;
    const state = `slack-${slack.nextId}`;
    // Outside the desktop the sign-in returns to the page's own origin.
    slack.oauth.push({ state, desktop: ctx.body?.desktop === 'osx', back: ctx.req.headers.origin ?? '', user_id: ctx.user.id });
    return { url: `${ctx.workspace.origin}/__provider/slack?state=${state}` };
  });
  router.get('/__provider/slack', (ctx) => {
    const state = ctx.query.get('state') ?? '';
    if (!ctx.store('slack').oauth.some((o) => o.state === state)) return Reply.html(400, '<!doctype html><p>This sign-in has expired.</p>');
    return Reply.html(
      200,
      `<!doctype html><title>Slack</title><form method="post"><input type="hidden" name="state" value="${escapeHtml(state)}"><button>Allow</button></form>`,
    );
  });
  router.post('/__provider/slack', (ctx) => {
    const slack = ctx.store('slack');
    const state = String(ctx.body?.state ?? '');
    const started = slack.oauth.find((o) => o.state === state);
    if (!started) return Reply.html(400, '<!doctype html><p>This sign-in has expired.</p>');
    slack.oauth = slack.oauth.filter((o) => o !== started);
    slack.nextId += 1;
    const id = `sc-${slack.nextId}`;
    slack.connections.push({
      id,
      team_id: `T${slack.nextId}`,
      team_name: 'Acme Design',
      created_at: new Date().toISOString(),
      mcp_server_id: null,
    });
    slack.channels[id] = [{ id: 'C0LOBBY', name: 'lobby', is_private: false, topic: '', num_members: 2 }];
    slack.users[id] = [];
    ctx.sim.broadcast(ctx.workspace, plainChannel(ctx.workspace), 'slack.connection.changed', { connection_id: id });
    if (started.desktop) return Reply.redirect('vask://oauth-complete?context=slack');
    if (/^https?:\/\//.test(started.back)) return Reply.redirect(`${started.back}/?slack_connected=1`);
    return Reply.html(200, '<!doctype html><p>Slack is connected. You can close this window.</p>');
  });

  router.delete('/api/slack/:connection', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    slack.connections = slack.connections.filter((c) => c !== connection);
    ctx.sim.broadcast(ctx.workspace, plainChannel(ctx.workspace), 'slack.connection.changed', { connection_id: connection.id });
    return { ok: true };
  });

  router.get('/api/slack/:connection/channels', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    return { channels: structuredClone(slack.channels[connection.id] ?? []) };
  });

  router.get('/api/slack/:connection/users', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    return { users: structuredClone(slack.users[connection.id] ?? []) };
  });

  router.get('/api/slack/:connection/recent', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    const limit = Math.min(Math.max(Number.parseInt(ctx.query.get('limit') ?? '25', 10) || 25, 1), 100);
    const rows = (slack.channels[connection.id] ?? []).flatMap((channel) =>
      listOf(slack, connection.id, channel.id)
        .filter((m) => !m.subtype || m.subtype === 'me_message')
        .map((m) => ({
          channel_id: channel.id,
          channel_name: channel.name,
          is_private: channel.is_private === true,
          ts: m.ts,
          text: m.text ?? '',
          user_name: m.user_name,
          user_avatar: m.user_avatar,
        })),
    );
    rows.sort((a, b) => Number.parseFloat(b.ts) - Number.parseFloat(a.ts));
    return { messages: rows.slice(0, limit) };
  });

  router.get('/api/slack/:connection/channels/:channel/messages', (ctx) => {
    const { slack, connection, channel } = channelOf(ctx);
    return page(ctx.workspace, listOf(slack, connection.id, channel.id), ctx.query.get('cursor'));
  });

  router.post('/api/slack/:connection/channels/:channel/messages', (ctx) => {
    const { slack, connection, channel } = channelOf(ctx);
    const message = { ts: nextTs(slack), ...sender(ctx, slack, connection), text: text(ctx.body?.text) };
    deliver(ctx.sim, ctx.workspace, connection, channel, message);
    return { ok: true, message: absolute(ctx.workspace, message) };
  });

  // A file from the page: kept for the proxy and posted with its comment.
  router.post('/api/slack/:connection/channels/:channel/upload', (ctx) => {
    const { slack, connection, channel } = channelOf(ctx);
    const file = ctx.body?.files?.find((f) => f.field === 'file');
    if (!file) throw invalid({ file: ['Choose a file to send.'] });
    slack.nextId += 1;
    const id = `F${slack.nextId}`;
    slack.files[id] = { bytes: file.bytes, type: file.type, name: file.filename };
    const proxy = `/api/slack/${connection.id}/files/${id}`;
    const image = file.type.startsWith('image/');
    const message = {
      ts: nextTs(slack),
      ...sender(ctx, slack, connection),
      text: comment(ctx.body.fields?.initial_comment),
      files: [
        {
          id,
          name: file.filename,
          filetype: file.filename.split('.').pop()?.toLowerCase() ?? '',
          mimetype: file.type,
          size: file.size,
          thumb_url: image ? `${proxy}?variant=thumb` : null,
          download_url: proxy,
        },
      ],
    };
    deliver(ctx.sim, ctx.workspace, connection, channel, message);
    return { ok: true, file: { id, name: file.filename } };
  });

  // A workspace file or document (never a folder) into a channel, answered with what was sent.
  const sendInto = (list, key, what) => (ctx) => {
    const { slack, connection, channel } = channelOf(ctx);
    const id = String(ctx.body[key] ?? '');
    const item = list(ctx).find((entry) => entry.id === id && entry.type !== 'folder');
    if (!item) throw notFound(`No such ${what}.`);
    const initial = comment(ctx.body.initial_comment);
    deliver(ctx.sim, ctx.workspace, connection, channel, {
      ts: nextTs(slack),
      ...sender(ctx, slack, connection),
      text: initial,
      files: [
        {
          id: `${key}-${item.id}`,
          name: item.name,
          filetype: String(item.name).split('.').pop() ?? '',
          mimetype: item.mime_type ?? '',
          size: item.size ?? 0,
          thumb_url: null,
          download_url: null,
        },
      ],
    });
    return {
      ok: true,
      data: { connection_id: connection.id, channel_id: channel.id, [key]: item.id, name: item.name, initial_comment: initial },
    };
  };
  router.post(
    '/api/slack/:connection/channels/:channel/upload-vask-file',
    sendInto((ctx) => ctx.store('content').files, 'file_id', 'file'),
  );
  router.post(
    '/api/slack/:connection/channels/:channel/upload-document',
    sendInto((ctx) => ctx.store('content').documents, 'document_id', 'document'),
  );

  router.post('/api/slack/:connection/channels/:channel/share-flight', (ctx) => {
    const { slack, connection, channel } = channelOf(ctx);
    const { flight_id: flightId, source } = ctx.body ?? {};
    if (typeof flightId !== 'string' && typeof flightId !== 'number') throw invalid({ flight_id: ['Choose a flight.'] });
    if (source !== 'flights_and_stays' && source !== 'expedia') throw invalid({ source: ['Unknown flight source.'] });
    slack.shared.push({ kind: 'flight', channel_id: channel.id, flight_id: flightId, source });
    deliver(ctx.sim, ctx.workspace, connection, channel, {
      ts: nextTs(slack),
      ...sender(ctx, slack, connection),
      text: 'Flight shared',
      blocks: [{ type: 'section', text: { type: 'mrkdwn', text: `*Flight ${flightId}*\n\`LHR → JFK\`\n${source}` } }],
    });
    return { ok: true };
  });

  router.post('/api/slack/:connection/channels/:channel/share-card', (ctx) => {
    const { slack, connection, channel } = channelOf(ctx);
    const card = ctx.body ?? {};
    if (typeof card.title !== 'string' || card.title === '') throw invalid({ title: ['A card needs a title.'] });
    const mentions = Array.isArray(card.mention_user_ids) ? card.mention_user_ids.map(String) : [];
    slack.shared.push({ kind: 'card', channel_id: channel.id, ...structuredClone(card) });
    deliver(ctx.sim, ctx.workspace, connection, channel, {
      ts: nextTs(slack),
      ...sender(ctx, slack, connection),
      text: [...mentions.map((id) => `<@${id}>`), `*${card.title}*`, typeof card.context === 'string' ? card.context : '']
        .filter(Boolean)
        .join(' '),
    });
    return { ok: true };
  });

  // Direct messages: the member's own thread.
  const dmOf = (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    const member = (slack.users[connection.id] ?? []).find((u) => u.id === ctx.params.member);
    if (!member) throw notFound('No such Slack member.');
    const dmId = `D${member.id.replace(/^U/, '')}`;
    return { slack, connection, member, dmId, list: listOf(slack, connection.id, dmId) };
  };
  router.get('/api/slack/:connection/dm/:member/messages', (ctx) => {
    const { list, dmId } = dmOf(ctx);
    return { ...page(ctx.workspace, list, ctx.query.get('cursor')), dm_channel_id: dmId };
  });
  router.post('/api/slack/:connection/dm/:member/messages', (ctx) => {
    const { slack, connection, list, dmId } = dmOf(ctx);
    const message = { ts: nextTs(slack), ...sender(ctx, slack, connection), text: text(ctx.body?.text) };
    list.push(message);
    return { ok: true, message, dm_channel_id: dmId };
  });

  // The file proxy: bytes of files the server holds, a pixel for the fixtures' pictures.
  router.get('/api/slack/:connection/files/:file', (ctx) => {
    const { slack } = connectionOf(ctx);
    const held = slack.files[ctx.params.file];
    if (held) return Reply.bytes(200, held.bytes, held.type, { 'X-Content-Type-Options': 'nosniff' });
    if (ctx.params.file === 'F0PIC') return Reply.bytes(200, PIXEL_PNG, 'image/png');
    if (ctx.params.file === 'F0PDF') return Reply.bytes(200, '%PDF-1.4\n%%EOF\n', 'application/pdf');
    throw notFound('No such file.');
  });

  // The member map.
  const linksOf = (slack, connection) => (slack.links[connection.id] ??= []);
  router.get('/api/slack/:connection/user-map', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    return { links: structuredClone(linksOf(slack, connection)) };
  });
  router.post('/api/slack/:connection/user-map', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    const member = (slack.users[connection.id] ?? []).find((u) => u.id === ctx.body?.slack_user_id);
    const user = ctx.workspace.users.find((u) => u.id === Number(ctx.body?.user_id));
    if (!member || !user) throw invalid({ slack_user_id: ['Choose a Slack member and a user.'] });
    const links = linksOf(slack, connection).filter((l) => l.slack_user_id !== member.id);
    slack.nextId += 1;
    links.push({
      id: slack.nextId,
      slack_user_id: member.id,
      user_id: user.id,
      source: 'manual',
      slack_name: member.display_name || member.name,
      user_name: user.name,
    });
    slack.links[connection.id] = links;
    return { links: structuredClone(links) };
  });
  router.delete('/api/slack/:connection/user-map/:member', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    slack.links[connection.id] = linksOf(slack, connection).filter((l) => l.slack_user_id !== ctx.params.member);
    return { links: structuredClone(slack.links[connection.id]) };
  });
  router.post('/api/slack/:connection/user-map/auto-match', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    const links = linksOf(slack, connection);
    let linked = 0;
    let unmatched = 0;
    for (const member of slack.users[connection.id] ?? []) {
      if (links.some((l) => l.slack_user_id === member.id)) continue;
      const user = ctx.workspace.users.find(
        (u) =>
          String(u.email ?? '')
            .split('@')[0]
            .toLowerCase() === member.name.toLowerCase(),
      );
      if (!user) {
        unmatched += 1;
        continue;
      }
      slack.nextId += 1;
      links.push({
        id: slack.nextId,
        slack_user_id: member.id,
        user_id: user.id,
        source: 'auto',
        slack_name: member.display_name || member.name,
        user_name: user.name,
      });
      linked += 1;
    }
    return { linked, unmatched, note: null };
  });
}

// Control calls: a message posted in a channel by a Slack member, and what
// was shared as flights and cards.
export function control({ router, ControlError, object, workspace, realtime }) {
  const sim = { broadcast: (ws, channel, event, data) => realtime.broadcast({ channel, event, data, workspace: ws.slug }) };
  router.post('/control/workspaces/:workspace/slack/messages', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const { connection_id: connectionId = 'sc-1', channel_id: channelId, message } = object(ctx.body);
    const slack = ws.store.slack;
    const connection = slack.connections.find((c) => c.id === connectionId);
    if (!connection) throw new ControlError(`no Slack connection ${connectionId}`);
    const channel = (slack.channels[connection.id] ?? []).find((c) => c.id === channelId);
    if (!channel) throw new ControlError(`no channel ${channelId}`);
    const fields = object(message ?? {});
    const posted = {
      ts: fields.ts === undefined ? nextTs(slack) : String(fields.ts),
      user_id: 'U0GRACE',
      user_name: 'Grace',
      user_avatar: '',
      text: '',
      ...structuredClone(fields),
    };
    if (listOf(slack, connection.id, channel.id).some((m) => m.ts === posted.ts)) throw new ControlError(`message ${posted.ts} exists`);
    deliver(sim, ws, connection, channel, posted);
    return { message: absolute(ws, posted) };
  });
  router.get('/control/workspaces/:workspace/slack', (ctx) => ({
    shared: structuredClone(workspace(ctx.params.workspace).store.slack.shared),
  }));
}
