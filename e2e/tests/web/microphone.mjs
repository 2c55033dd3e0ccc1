// A microphone for the test browser's page: a tone through the engine's own
// recorder. The permission answer and the device list are what a machine
// would report. Add it to a context before the page loads.
export const fakeMicrophone = (context, { devices = true, permission = 'prompt' } = {}) =>
  context.addInitScript(
    ({ devices, permission }) => {
      const media = navigator.mediaDevices;
      media.enumerateDevices = async () => (devices ? [{ kind: 'audioinput', deviceId: 'default', label: '', groupId: 'g' }] : []);
      media.getUserMedia = async () => {
        const audio = new AudioContext();
        const tone = audio.createOscillator();
        const out = audio.createMediaStreamDestination();
        tone.connect(out);
        tone.start();
        return out.stream;
      };
      const query = navigator.permissions.query.bind(navigator.permissions);
      navigator.permissions.query = async (d) => (d?.name === 'microphone' ? { state: permission } : query(d));
    },
    { devices, permission },
  );
