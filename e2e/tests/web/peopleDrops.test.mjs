// Drops from the explorer onto the people tabs against the simulator: a
// contact dropped twice on a group account, a document folder dropped on a
// user, and the group account's contact pages after an unlink.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { asUser, browserSuite, requestsTo } from "./harness.mjs";
import { inStore, openSignedIn } from "./signedIn.mjs";
import { waitFor } from "../../lib/wait.mjs";

const { env, acme, user } = await browserSuite({
  simulator: { wsScheme: "http" },
  keepSignedIn: true,
});
const grace = () => user("grace@acme.test");

const requests = async (method, path) =>
  (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const node = (page, path) =>
  page.locator(`[data-testid="tree-node"][data-path="${path}"]`);

/** A signed-in page on the tab of `type` and `id`, with the tree beside it opened at `paths`. */
async function openBesideTree(type, id, ready, paths) {
  const page = await openSignedIn(env, acme, grace());
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent("set-layout", { detail: { layout: "default" } }),
    ),
  );
  await node(page, "/documents").waitFor();
  await inStore(
    page,
    "tabs",
    (tabs, [type, id]) => void tabs.openTab(type, id, {}, { preview: false }),
    [type, id],
  );
  await page.getByTestId(ready).waitFor();
  // The twisty only opens a folder; a click on the row would open its tab over this one.
  for (const path of paths)
    await node(page, path).locator(".tree-twisty").click();
  return page;
}

describe("drops on people tabs", () => {
  test("a contact dropped twice on a group account is linked once and shows no error", async () => {
    const page = await openBesideTree(
      "group_account",
      "ga-1",
      "group-account-title",
      ["/group/customers_suppliers", "/virtual/customers"],
    );
    const view = page.getByTestId("group-account-view");
    const contact = node(page, "/virtual/customers/2");
    await contact.waitFor();

    await contact.dragTo(view);
    await view.getByTestId("linked-contact-2").waitFor();
    await contact.dragTo(view);
    await waitFor(
      async () =>
        (await requests("POST", "/api/group-accounts/ga-1/contacts")).length ===
        2,
      "the second link",
    );
    assert.deepEqual(
      (await requests("POST", "/api/group-accounts/ga-1/contacts")).map((r) => [
        r.status,
        r.body.contact_id,
      ]),
      [
        [200, "2"],
        [409, "2"],
      ],
    );
    // The refused repeat is settled once the page has drawn after its answer.
    await page.evaluate(
      () =>
        new Promise((r) =>
          requestAnimationFrame(() => requestAnimationFrame(r)),
        ),
    );
    assert.equal(
      await view.locator('[data-testid^="linked-contact-"]').count(),
      1,
    );
    assert.equal(
      await view
        .locator(
          '.v-alert.text-error, .v-alert--type-error, [data-testid$="-error"]',
        )
        .count(),
      0,
    );
    assert.deepEqual(page.errors, []);
  });

  test("a document folder dropped on a user links nothing; a document is attached", async () => {
    const page = await openBesideTree("user", "21", "user-links", [
      "/documents",
    ]);
    const zone = page.getByTestId("user-links");
    await node(page, "/documents/d-1").waitFor();

    await node(page, "/documents/d-1").dragTo(zone);
    await node(page, "/documents/d-4").dragTo(zone);
    await waitFor(
      async () =>
        (await requests("POST", "/api/entity-attachments")).length > 0,
      "the attachment",
    );
    await page
      .getByTestId("user-attachments")
      .filter({ hasText: "Handbook" })
      .waitFor();
    // The folder went first, so had it been sent it would be logged before the document.
    assert.deepEqual(
      (await requests("POST", "/api/entity-attachments")).map((r) => [
        r.status,
        r.body,
      ]),
      [
        [
          200,
          {
            entity_type: "user",
            entity_id: "21",
            attachable_type: "document",
            attachable_id: "d-4",
          },
        ],
      ],
    );
    assert.deepEqual(page.errors, []);
  });

  test("unlinking the only contact on page 2 of a group account shows page 1", async () => {
    await env.sim.control("POST", `/control/workspaces/${acme.slug}/seed`, {
      contacts: { count: 16 },
    });
    const page = await openSignedIn(env, acme, grace());
    const seeded = await inStore(page, "contacts", async (contacts) => {
      await contacts.setSearch("Seeded Contact");
      return contacts.contacts.map((c) => c.id);
    });
    assert.equal(seeded.length, 16);
    for (const id of seeded)
      await asUser(
        env.sim,
        acme,
        grace(),
        "POST",
        "/api/group-accounts/ga-1/contacts",
        { contact_id: id },
      );

    await inStore(
      page,
      "tabs",
      (tabs) =>
        void tabs.openTab("group_account", "ga-1", {}, { preview: false }),
    );
    const rows = page
      .getByTestId("group-account-view")
      .locator('[data-testid^="linked-contact-"]');
    await waitFor(async () => (await rows.count()) === 15, "page 1");
    await page
      .getByTestId("group-account-contact-pages")
      .locator('button[aria-label*="2"]')
      .click();
    await waitFor(async () => (await rows.count()) === 1, "page 2");
    await page
      .getByTestId("group-account-view")
      .locator('[data-testid^="unlink-contact-"]')
      .click();
    await waitFor(async () => (await rows.count()) === 15, "page 1 again");
    const pages = (
      await requests("GET", "/api/group-accounts/ga-1/contacts")
    ).map((r) => new URLSearchParams(String(r.query)).get("page"));
    assert.deepEqual(pages, ["1", "2", "1"]);
    assert.equal(
      await page.getByTestId("group-account-contact-pages").count(),
      0,
    );
    assert.deepEqual(page.errors, []);
  });
});
