// A signed-in page of the frame in the test browser, at a window size of the
// test's choice, through the host stand-in with one saved workspace.
import { installPageHost, savedWorkspace } from './pageHost.mjs';

/** Opens the page signed in as `user` of `workspace` and waits until the frame has started. */
export async function openSignedIn(env, workspace, user, { width = 1400, height = 900, path = '/' } = {}) {
  const page = await env.context.newPage();
  await page.setViewportSize({ width, height });
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  await page.addInitScript(installPageHost, savedWorkspace(workspace, user.token));
  await page.goto(`${env.origin}${path}`);
  await page.getByTestId('staff-frame').waitFor();
  await page.getByTestId('start-overlay').waitFor({ state: 'detached' });
  return page;
}
