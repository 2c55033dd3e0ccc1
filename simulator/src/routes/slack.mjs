// The Slack integration as the share dialog uses it: the connected Slack
// workspaces, their channels and members, and a workspace file or document
// sent into a channel (answered with what was sent).
import { invalid, notFound } from '../http.mjs';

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

export function register({ router }) {
  router.get('/api/slack/connections', (ctx) => ({ connections: structuredClone(ctx.store('slack').connections) }));

  router.get('/api/slack/:connection/channels', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    return { channels: structuredClone(slack.channels[connection.id] ?? []) };
  });

  router.get('/api/slack/:connection/users', (ctx) => {
    const { slack, connection } = connectionOf(ctx);
    return { users: structuredClone(slack.users[connection.id] ?? []) };
  });

  // A workspace file or document (never a folder) into a channel, answered with what was sent.
  const sendInto = (list, key, what) => (ctx) => {
    const { connection, channel } = channelOf(ctx);
    const id = String(ctx.body[key] ?? '');
    const item = list(ctx).find((entry) => entry.id === id && entry.type !== 'folder');
    if (!item) throw notFound(`No such ${what}.`);
    const initial = comment(ctx.body.initial_comment);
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
}
