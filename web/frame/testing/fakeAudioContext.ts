// An audio context that records what it was asked, for the call sounds' tests.
export class FakeAudioContext {
  state = 'running'
  asked: string[] = []
  async suspend() {
    this.asked.push('suspend')
    this.state = 'suspended'
  }
  async resume() {
    this.asked.push('resume')
    this.state = 'running'
  }
}
