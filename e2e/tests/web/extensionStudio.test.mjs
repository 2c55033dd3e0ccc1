// The workspace's studio tab in Chromium against the simulator: the panels'
// drag limits and their saved widths, one studio tab per resource, the studio
// tabs after a reload, what the tenant context leaves out, translated tab
// titles, and logos drawn from blob addresses fetched with the bearer.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { browserSuite, requestsTo } from "./harness.mjs";
import { channelsOf, inStore, openSignedIn } from "./signedIn.mjs";
import { waitFor } from "../../lib/wait.mjs";

const { env, acme, user } = await browserSuite({
  simulator: { wsScheme: "http" },
});
const grace = () => user("grace@acme.test");

async function openStudio(page) {
  await inStore(
    page,
    "tabs",
    (tabs) =>
      void tabs.openTab(
        "native_extension_studio",
        "extension_builder",
        { name: "Studio" },
        { preview: false },
      ),
  );
  await page.getByTestId("studio-workspace").waitFor();
  await page.getByTestId("studio-building-101").waitFor();
}

const savedWidths = (page) =>
  page.evaluate(() =>
    JSON.parse(localStorage.getItem("tenant-studio-panel-widths") ?? "null"),
  );
const panelWidth = async (page, name) =>
  Math.round(
    (await page.getByTestId(`studio-panel-${name}`).boundingBox()).width,
  );

async function dragBy(page, handle, dx) {
  const box = await page.getByTestId(handle).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y, { steps: 4 });
  await page.mouse.move(x + dx, y, { steps: 4 });
  await page.mouse.up();
}

describe("the studio panels", () => {
  test("the extensions panel stops at 200 and 500 px and resets to 280, saved under the tenant key", async () => {
    const page = await openSignedIn(env, acme, grace(), { width: 1600 });
    await openStudio(page);
    assert.equal(await panelWidth(page, "extensions"), 280);
    await dragBy(page, "studio-handle-extensions", -300);
    await waitFor(
      async () => (await savedWidths(page))?.extensions === 200,
      "the narrowest width saved",
    );
    assert.equal(await panelWidth(page, "extensions"), 200);
    await dragBy(page, "studio-handle-extensions", 600);
    await waitFor(
      async () => (await savedWidths(page))?.extensions === 500,
      "the widest width saved",
    );
    assert.equal(await panelWidth(page, "extensions"), 500);
    await page.getByTestId("studio-handle-extensions").dblclick();
    await waitFor(
      async () => (await savedWidths(page))?.extensions === 280,
      "the reset width saved",
    );
    assert.equal(await panelWidth(page, "extensions"), 280);
    // the explorer on the right grows as the pointer moves left
    await dragBy(page, "studio-handle-explorer", -100);
    await waitFor(
      async () => (await savedWidths(page))?.explorer === 380,
      "the explorer widened",
    );
    assert.equal(
      await page.evaluate(() => localStorage.getItem("studio-panel-widths")),
      null,
    );
    assert.deepEqual(page.errors, []);
  });
});

describe("the studio tabs", () => {
  test("two opens make one tab, the tabs come back after a reload, and a key title is translated", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId("studio-building-101").click();
    await page.getByTestId("studio-building-101").click();
    await page.getByTestId("studio-tab-extension:101").waitFor();
    assert.equal(
      await page.getByTestId("studio-tabs").getByRole("tab").count(),
      1,
    );

    await inStore(page, "extensionStudio", (studio) => studio.openConnect());
    const connect = page.getByTestId("studio-tab-connect");
    await connect.waitFor();
    await waitFor(
      async () =>
        (await connect.getByTestId("studio-tab-title").textContent()) ===
        "Connect your agent",
      "the translated title",
    );
    await page.getByTestId("studio-tab-extension:101").click();
    await waitFor(
      async () =>
        JSON.parse(
          (await page.evaluate(() => localStorage.getItem("dev-tabs"))) ?? "{}",
        ).activeTabId === "extension:101",
      "the tabs saved",
    );

    await page.reload();
    await page.getByTestId("staff-frame").waitFor();
    if ((await page.getByTestId("studio-workspace").count()) === 0)
      await openStudio(page);
    await page.getByTestId("studio-tab-connect").waitFor();
    assert.equal(
      await page
        .getByTestId("studio-tab-extension:101")
        .getAttribute("aria-selected"),
      "true",
    );
    assert.equal(
      await page.getByTestId("studio-tabs").getByRole("tab").count(),
      2,
    );
  });

  test("the tenant context offers no revenue and no library, and the builder paths are used", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    assert.equal(await page.getByTestId("studio-nav-revenue").count(), 0);
    assert.equal(
      await page.getByTestId("studio-explorer-panel-library").count(),
      0,
    );
    await page.getByTestId("studio-explorer-panel-explorer").waitFor();
    assert.equal(
      await page.getByTestId("studio-main").getAttribute("data-main"),
      "landing",
    );
    assert.match(
      await page.getByTestId("studio-landing-title").textContent(),
      /Build a private extension for your workspace/,
    );
    assert.ok(
      (await requestsTo(env.sim, "/api/extension-builder")).some(
        (r) => r.method === "GET",
      ),
    );
    assert.equal(
      (await requestsTo(env.sim, "/api/developer/studio")).length,
      0,
    );
  });

  test("an extension's logo is a blob address whose bytes were fetched with the bearer", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    const logo = page
      .getByTestId("studio-building-101")
      .getByTestId("studio-ext-logo");
    await logo.waitFor();
    assert.match(await logo.getAttribute("src"), /^blob:/);
    const fetched = await waitFor(
      async () =>
        (
          await requestsTo(env.sim, "/api/developer/extensions/101/logo-bytes")
        ).find((r) => r.method === "GET"),
      "the logo bytes",
    );
    assert.equal(fetched.bearer, true);
    assert.match(fetched.query, /v=2026-12-01T10/);
    // an extension without a logo shows its icon after one probe
    await page
      .getByTestId("studio-building-104")
      .getByTestId("studio-ext-icon")
      .waitFor();
  });
});

const SANDBOX = "private-tenant.acme--test.sandbox";
const openExtensionTab = (page, id) =>
  inStore(
    page,
    "devTabs",
    (tabs, id) =>
      void tabs.openTab({
        type: "extension",
        resource_id: id,
        title: `Extension ${id}`,
      }),
    id,
  );
const calls = async (path, method = "GET") =>
  (await requestsTo(env.sim, path)).filter((r) => r.method === method);

describe("the sandbox preview", () => {
  test("a draft without a digest resolves through the preview first and runs in the isolated frame against the proxy", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId("studio-building-101").click();
    const ran = await waitFor(
      async () => (await calls("/api/developer/proxy/fx/ran", "POST"))[0],
      "the bundle calling home",
    );
    assert.equal(ran.bearer, true);
    assert.equal(
      (await calls("/api/developer/extensions/101/preview-resolve")).length,
      1,
    );
    assert.equal(
      (
        await calls(
          "/api/developer/proxy/installed-extensions/ext_dev_notes/resolve",
        )
      ).length,
      0,
    );
    const sandbox = await page
      .getByTestId("dev-extension-tab")
      .locator("iframe")
      .first()
      .getAttribute("sandbox");
    assert.ok(!sandbox.includes("allow-same-origin"), sandbox);
  });

  test("a deployed extension resolves through the sandbox proxy first", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await openExtensionTab(page, 102);
    await waitFor(
      async () =>
        (await calls("/api/developer/proxy/fx/ran", "POST")).length === 1,
      "the live bundle running",
    );
    assert.equal(
      (
        await calls(
          "/api/developer/proxy/installed-extensions/ext_dev_routes/resolve",
        )
      ).length,
      1,
    );
    assert.equal(
      (await calls("/api/developer/extensions/102/preview-resolve")).length,
      0,
    );
  });

  test("a wrong digest fails with Retry and runs nothing; Retry resolves again", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId("studio-building-104").click();
    await page.getByTestId("dev-extension-retry").waitFor();
    assert.match(
      await page.getByTestId("dev-extension-error-text").textContent(),
      /digest mismatch/,
    );
    await page.getByTestId("dev-extension-retry").click();
    await waitFor(
      async () =>
        (await calls("/api/developer/extensions/104/preview-resolve"))
          .length === 2,
      "the second resolve",
    );
    await page.getByTestId("dev-extension-retry").waitFor();
    assert.equal(
      (await calls("/api/developer/proxy/fx/ran", "POST")).length,
      0,
    );
  });

  test("a rebuild for another extension leaves the preview; one without an id remounts it with the badge", async () => {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId("studio-building-101").click();
    await waitFor(
      async () =>
        (await calls("/api/developer/proxy/fx/ran", "POST")).length === 1,
      "the first mount",
    );
    await waitFor(
      async () => (await channelsOf(env, page)).includes(SANDBOX),
      "the sandbox channel joined",
    );
    await env.sim.control("POST", "/control/events", {
      channel: SANDBOX,
      event: "sandbox.ready",
      data: { extension_id: "ext_other" },
    });
    await env.sim.control("POST", "/control/events", {
      channel: SANDBOX,
      event: "sandbox.ready",
      data: {},
    });
    await page.getByTestId("dev-extension-fresh").waitFor();
    await waitFor(
      async () =>
        (await calls("/api/developer/proxy/fx/ran", "POST")).length === 2,
      "the remount",
    );
    // the events came in order: only the second one remounted
    assert.equal(
      (await calls("/api/developer/extensions/101/preview-resolve")).length,
      2,
    );
    await page
      .getByTestId("dev-extension-fresh")
      .waitFor({ state: "detached", timeout: 10_000 });
  });
});

const PNG_HEAD = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const withHead = (head, size) =>
  Buffer.concat([head, Buffer.alloc(Math.max(0, size - head.length))]);

describe("the active extension panel", () => {
  async function openDraft() {
    const page = await openSignedIn(env, acme, grace());
    await openStudio(page);
    await page.getByTestId("studio-building-101").click();
    await page.getByTestId("dev-active-extension").waitFor();
    return page;
  }

  test('a colour typed as "#ABC" is saved as "#abc"; "red" is never saved', async () => {
    const page = await openDraft();
    const field = page.getByTestId("dev-active-colour").locator("input");
    await field.fill("red");
    await field.fill("#ABC");
    const put = await waitFor(
      async () => (await calls("/api/developer/extensions/101", "PUT"))[0],
      "the save",
    );
    assert.deepEqual(put.body, { color: "#abc" });
    await waitFor(
      async () => (await calls("/api/developer/extensions/101")).length >= 2,
      "the record reloaded",
    );
    assert.equal(
      (await calls("/api/developer/extensions/101", "PUT")).length,
      1,
    );
  });

  test("a bundle, an SVG and a 600 KB image are refused with nothing uploaded; a small PNG is uploaded", async () => {
    const page = await openDraft();
    const input = page.getByTestId("dev-active-logo-input");
    await input.setInputFiles({
      name: "build.zip",
      mimeType: "application/zip",
      buffer: withHead(Buffer.from("PK\x03\x04"), 64),
    });
    await page.getByTestId("dev-active-bundle-notice").waitFor();
    await page.getByTestId("dev-active-bundle-ok").click();
    await page
      .getByTestId("dev-active-bundle-notice")
      .waitFor({ state: "detached" });
    await input.setInputFiles({
      name: "logo.svg",
      mimeType: "image/svg+xml",
      buffer: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>'),
    });
    await waitFor(
      async () =>
        /PNG, JPEG or WebP/.test(
          (await page.getByTestId("dev-active-logo-error").textContent()) ?? "",
        ),
      "the type refusal",
    );
    await input.setInputFiles({
      name: "big.png",
      mimeType: "image/png",
      buffer: withHead(PNG_HEAD, 600 * 1024),
    });
    await waitFor(
      async () =>
        /over 500 KB/.test(
          (await page.getByTestId("dev-active-logo-error").textContent()) ?? "",
        ),
      "the size refusal",
    );
    assert.equal(
      (await calls("/api/developer/extensions/101/logo", "POST")).length,
      0,
    );

    await input.setInputFiles({
      name: "small.png",
      mimeType: "image/png",
      buffer: withHead(PNG_HEAD, 2048),
    });
    const post = await waitFor(
      async () =>
        (await calls("/api/developer/extensions/101/logo", "POST"))[0],
      "the upload",
    );
    assert.equal(post.bearer, true);
    await page
      .getByTestId("dev-active-logo-error")
      .waitFor({ state: "detached" });
  });
});
