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

  router.post('/api/slack/:connection/channels/:channel/upload-vask-file', (ctx) => {
    const { connection, channel } = channelOf(ctx);
    const file = ctx.store('content').files.find((f) => f.id === String(ctx.body.file_id ?? ''));
    if (!file) throw notFound('No such file.');
    const sent = {
      connection_id: connection.id,
      channel_id: channel.id,
      file_id: file.id,
      name: file.name,
      initial_comment: comment(ctx.body.initial_comment),
    };
    return { ok: true, data: sent };
  });

  router.post('/api/slack/:connection/channels/:channel/upload-document', (ctx) => {
    const { connection, channel } = channelOf(ctx);
    const document = ctx.store('content').documents.find((d) => d.id === String(ctx.body.document_id ?? '') && d.type !== 'folder');
    if (!document) throw notFound('No such document.');
    const sent = {
      connection_id: connection.id,
      channel_id: channel.id,
      document_id: document.id,
      name: document.name,
      initial_comment: comment(ctx.body.initial_comment),
    };
    return { ok: true, data: sent };
  });
}
