// Runs the real pusher-js client in a child process. The parent starts it with
// NODE_EXTRA_CA_CERTS pointing at the run's CA, which Node reads only at
// process start, so the client trusts the simulator the way a browser given
// the CA would, with no certificate check turned off.
//
// Parent -> child: {cmd: 'connect', options}, {cmd: 'subscribe', channel},
//   {cmd: 'unsubscribe', channel}, {cmd: 'disconnect'}
// Child -> parent: {type: 'state', current}, {type: 'connected', socketId},
//   {type: 'subscribed', channel}, {type: 'subscription_error', channel, status},
//   {type: 'event', channel, event, data}, {type: 'error', error}
import Pusher from 'pusher-js';

let pusher = null;
const report = (message) => process.send(message);

process.on('message', (msg) => {
  switch (msg.cmd) {
    case 'connect': {
      const { key, ...options } = msg.options;
      pusher = new Pusher(key, options);
      pusher.connection.bind('state_change', ({ current }) => {
        report({ type: 'state', current });
        if (current === 'connected') report({ type: 'connected', socketId: pusher.connection.socket_id });
      });
      pusher.connection.bind('error', (err) => report({ type: 'error', error: JSON.parse(JSON.stringify(err ?? null)) }));
      break;
    }
    case 'subscribe': {
      const channel = pusher.subscribe(msg.channel);
      channel.bind('pusher:subscription_succeeded', () => report({ type: 'subscribed', channel: msg.channel }));
      channel.bind('pusher:subscription_error', (err) =>
        report({ type: 'subscription_error', channel: msg.channel, status: err?.status ?? null }),
      );
      channel.bind_global((event, data) => {
        if (!event.startsWith('pusher:')) report({ type: 'event', channel: msg.channel, event, data });
      });
      break;
    }
    case 'unsubscribe':
      pusher.unsubscribe(msg.channel);
      break;
    case 'disconnect':
      pusher?.disconnect();
      process.disconnect();
      break;
  }
});
