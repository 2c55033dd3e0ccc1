import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { act, DRIVER_PATH, driverSuite, nodeNamed, snapshot } from './harness.mjs';

const env = await driverSuite();

// Counts capture-phase click listeners added to the document, installed
// ahead of the driver.
const countClickListeners = () => {
  const add = EventTarget.prototype.addEventListener;
  window.__clickListeners = 0;
  EventTarget.prototype.addEventListener = function (type, fn, opts) {
    if (this === document && type === 'click') window.__clickListeners++;
    return add.call(this, type, fn, opts);
  };
};

function watchPopups(page) {
  const popups = [];
  page.on('popup', (p) => popups.push(p.url()));
  return popups;
}

describe('installation', () => {
  test('the driver is in place before the page\'s own scripts run', async () => {
    const page = await env.open('links.html');
    assert.deepEqual(await page.evaluate(() => window.startState), { driver: true, snapshot: 'function' });
  });

  test('evaluating the driver again changes nothing and leaves one listener', async () => {
    const page = await env.open('links.html', { before: countClickListeners });
    const source = await readFile(DRIVER_PATH, 'utf8');
    const probe = () => ({
      listeners: window.__clickListeners,
      same: window.__vask_snapshot === window.__firstSnapshot && window.open === window.__firstOpen,
    });
    await page.evaluate(() => {
      window.__firstSnapshot = window.__vask_snapshot;
      window.__firstOpen = window.open;
    });
    await page.evaluate(source);
    assert.deepEqual(await page.evaluate(probe), { listeners: 1, same: true });
  });

  test('a new document in the view gets the driver again', async () => {
    const page = await env.open('links.html', { before: countClickListeners });
    await page.goto(`${env.origin}/dest.html`);
    const state = await page.evaluate(() => ({ driver: window.__vask_driver, listeners: window.__clickListeners }));
    assert.deepEqual(state, { driver: true, listeners: 1 });
    assert.equal(nodeNamed(await snapshot(page), 'on dest').ref, 'e1');
  });
});

describe('navigation stays in the view', () => {
  test('window.open with an address navigates this view and returns null', async () => {
    const page = await env.open('links.html');
    const popups = watchPopups(page);
    const [result] = await Promise.all([
      page.evaluate(() => window.open('dest.html?opened', 'other', 'width=100')),
      page.waitForURL('**/dest.html?opened'),
    ]);
    assert.equal(result, null);
    assert.deepEqual(popups, []);
  });

  test('window.open without an address does nothing and returns null', async () => {
    const page = await env.open('links.html');
    const popups = watchPopups(page);
    const results = await page.evaluate(() => [window.open(), window.open(''), window.open(null)]);
    assert.deepEqual(results, [null, null, null]);
    await page.waitForTimeout(200);
    assert.equal(page.url(), `${env.origin}/links.html`);
    assert.deepEqual(popups, []);
  });

  const blankClicks = [
    ['the link itself', '#blank', 'blank'],
    ['an element inside the link', '#inner', 'nested'],
    ['a link inside an open shadow root', '#host >> #shadow', 'shadow'],
  ];
  for (const [what, selector, query] of blankClicks) {
    test(`a _blank link opens in the same view when clicking ${what}`, async () => {
      const page = await env.open('links.html');
      const popups = watchPopups(page);
      await Promise.all([page.waitForURL(`**/dest.html?${query}`), page.click(selector)]);
      assert.deepEqual(popups, []);
    });
  }

  test('the driver\'s own click on a _blank link stays in the view and answers the old address', async () => {
    const page = await env.open('links.html');
    const popups = watchPopups(page);
    const ref = nodeNamed(await snapshot(page), 'to dest').ref;
    const [result] = await Promise.all([act(page, { kind: 'click', ref }), page.waitForURL('**/dest.html?blank')]);
    assert.deepEqual(result, { ok: true, url: `${env.origin}/links.html` });
    assert.deepEqual(popups, []);
  });

  test('a named target other than _blank is left alone', async () => {
    const page = await env.open('links.html');
    const seen = await page.evaluate(() => {
      const link = document.getElementById('named');
      let target;
      link.addEventListener('click', (e) => {
        target = link.getAttribute('target');
        e.preventDefault();
      });
      link.click();
      return target;
    });
    assert.equal(seen, 'side');
  });
});
