// Page driver for agent-browser web views. Injected at document start into
// the top frame of every page the agent opens; the page of window `main`
// calls window.__vask_snapshot() and window.__vask_action(...) through
// agent_browser_read. Runs in the page's own script world.
(function () {
  if (window.__vask_driver) return;

  // A new window would lie outside the one view the agent sees and drives.
  try {
    window.open = function (url) {
      if (url != null && String(url) !== "") {
        try {
          location.href = url;
        } catch (e) {}
      }
      return null;
    };
  } catch (e) {}

  // Capture phase, so the target is gone before the default action opens a
  // new window. The composed path reaches links inside open shadow roots,
  // whose clicks arrive here retargeted to their host.
  document.addEventListener(
    "click",
    function (ev) {
      var path = ev.composedPath ? ev.composedPath() : [ev.target];
      for (var i = 0; i < path.length; i++) {
        var n = path[i];
        if (n && n.nodeType === 1 && n.matches('a[target=_blank], a[target="_blank"]')) {
          n.removeAttribute("target");
          return;
        }
      }
    },
    true
  );

  var VASK_SEL =
    "a,button,input,textarea,select,[role=button],[role=link],[role=textbox]," +
    "[role=checkbox],[role=radio],[role=combobox],[role=searchbox],[role=tab]," +
    "[role=menuitem],[role=option],[contenteditable=true]";
  var REF_ATTR = "data-vask-ref";
  var REF_RE = /^e[0-9]+$/;
  var MAX_NODES = 160;
  var MAX_NAME = 100;
  var MAX_OPTIONS = 25;

  function descendants(root) {
    return root.querySelectorAll("*");
  }

  function frameDocument(frame) {
    try {
      return frame.contentDocument || null;
    } catch (e) {
      return null;
    }
  }

  function __vaskDeepQuery(root, sel, out) {
    out = out || [];
    try {
      var found = root.querySelectorAll(sel);
      for (var i = 0; i < found.length; i++) out.push(found[i]);
    } catch (e) {}
    try {
      var all = descendants(root);
      for (var j = 0; j < all.length; j++) {
        if (all[j].shadowRoot) __vaskDeepQuery(all[j].shadowRoot, sel, out);
      }
    } catch (e) {}
    try {
      var frames = root.querySelectorAll("iframe");
      for (var k = 0; k < frames.length; k++) {
        try {
          var doc = frameDocument(frames[k]);
          if (doc) __vaskDeepQuery(doc, sel, out);
        } catch (e) {}
      }
    } catch (e) {}
    return out;
  }

  function __vaskDeepFind(root, ref) {
    try {
      var hit = root.querySelector("[" + REF_ATTR + '="' + ref + '"]');
      if (hit) return hit;
      var all = descendants(root);
      for (var i = 0; i < all.length; i++) {
        if (all[i].shadowRoot) {
          hit = __vaskDeepFind(all[i].shadowRoot, ref);
          if (hit) return hit;
        }
      }
      var frames = root.querySelectorAll("iframe");
      for (var j = 0; j < frames.length; j++) {
        var doc = frameDocument(frames[j]);
        if (doc) {
          hit = __vaskDeepFind(doc, ref);
          if (hit) return hit;
        }
      }
    } catch (e) {}
    return null;
  }

  function tagOf(el) {
    return String(el.tagName).toUpperCase();
  }

  function lowerAttr(el, name) {
    var v = el.getAttribute(name);
    return v == null ? "" : String(v).toLowerCase();
  }

  function __vaskRoleOf(el) {
    var role = el.getAttribute("role");
    if (role) return role;
    var tag = el.tagName.toLowerCase();
    if (tag === "a") return "link";
    if (tag === "button") return "button";
    if (tag === "select") return "combobox";
    if (tag === "input") {
      var type = lowerAttr(el, "type");
      if (type === "checkbox") return "checkbox";
      if (type === "radio") return "radio";
      return "textbox";
    }
    if (tag === "textarea") return "textbox";
    return tag;
  }

  // What the user typed into a secret field (a password, a card's number,
  // code or expiry) must never leave the page in a snapshot, so such a field
  // is named only by its labels.
  var SECRET_AUTOCOMPLETE = ["current-password", "new-password", "cc-number", "cc-csc", "cc-exp", "cc-exp-month", "cc-exp-year"];
  function isSecretField(el) {
    if (tagOf(el) !== "INPUT") return false;
    if (el.type === "password") return true;
    var tokens = lowerAttr(el, "autocomplete").split(/\s+/);
    for (var i = 0; i < tokens.length; i++) if (SECRET_AUTOCOMPLETE.indexOf(tokens[i]) >= 0) return true;
    return false;
  }

  function nonEmpty(v) {
    return typeof v === "string" && v.length > 0;
  }

  function __vaskNameOf(el) {
    var picked = "";
    var sources = isSecretField(el)
      ? [el.getAttribute("aria-label"), el.getAttribute("placeholder"), el.getAttribute("title"), el.getAttribute("name")]
      : [
          el.getAttribute("aria-label"),
          el.getAttribute("placeholder"),
          el.value,
          el.innerText,
          el.textContent,
          el.getAttribute("title"),
          el.getAttribute("name"),
        ];
    for (var i = 0; i < sources.length; i++) {
      if (nonEmpty(sources[i])) {
        picked = sources[i];
        break;
      }
    }
    return picked.trim().replace(/\s+/g, " ").slice(0, MAX_NAME);
  }

  function __vaskResolve(ref) {
    if (typeof ref !== "string" || !REF_RE.test(ref)) return null;
    var el = __vaskDeepFind(document, ref);
    if (el) return el;
    var reg = window.__vask_reg;
    var entry = reg && Object.prototype.hasOwnProperty.call(reg, ref) ? reg[ref] : null;
    if (!entry || !entry.el) return null;
    if (entry.el.isConnected) return entry.el;
    if (!entry.name) return null;
    try {
      var cands = __vaskDeepQuery(document, VASK_SEL);
      for (var i = 0; i < cands.length; i++) {
        var c = cands[i];
        var box = c.getBoundingClientRect();
        if (box.width === 0 && box.height === 0) continue;
        if (__vaskRoleOf(c) === entry.role && __vaskNameOf(c) === entry.name) return c;
      }
    } catch (e) {}
    return null;
  }

  function styleOf(el) {
    var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
    return view.getComputedStyle(el);
  }

  function describe(el, role, name, inView) {
    var node = { ref: "", role: role, name: name };
    if (inView) node.vp = 1;
    if (el.disabled === true || el.getAttribute("aria-disabled") === "true") node.dis = 1;
    var tag = tagOf(el);
    if (tag === "INPUT") {
      var type = lowerAttr(el, "type");
      if (type !== "" && type !== "text") node.itype = type;
    } else if (tag === "SELECT") {
      var opts = [];
      var list = el.options;
      for (var i = 0; i < list.length && i < MAX_OPTIONS; i++) {
        var t = String(list[i].text).trim();
        if (t) opts.push(t);
      }
      node.options = opts;
    }
    return node;
  }

  window.__vask_snapshot = function () {
    window.__vask_reg = {};
    var reg = window.__vask_reg;
    // Candidates plus anything still carrying a ref from an earlier
    // snapshot, so stale refs can be cleared and a ref names one element.
    var cands = __vaskDeepQuery(document, VASK_SEL + ",[" + REF_ATTR + "]");
    var vh = window.innerHeight || 0;
    var vw = window.innerWidth || 0;

    // All reads first, then all writes: setting attributes between layout
    // reads could force a fresh style pass per element.
    var kept = [];
    var stale = [];
    for (var i = 0; i < cands.length; i++) {
      var el = cands[i];
      if (!el.matches(VASK_SEL)) {
        stale.push(el);
        continue;
      }
      var box = el.getBoundingClientRect();
      var cs = styleOf(el);
      if ((box.width === 0 && box.height === 0) || cs.visibility === "hidden" || cs.display === "none") {
        stale.push(el);
        continue;
      }
      var role = __vaskRoleOf(el);
      var name = __vaskNameOf(el);
      var inView = box.bottom > 0 && box.top < vh && box.right > 0 && box.left < vw;
      kept.push({ el: el, node: describe(el, role, name, inView), inView: inView });
    }

    for (var s = 0; s < stale.length; s++) {
      if (stale[s].hasAttribute(REF_ATTR)) stale[s].removeAttribute(REF_ATTR);
    }
    var visible = [];
    var offscreen = [];
    for (var k = 0; k < kept.length; k++) {
      var item = kept[k];
      var ref = "e" + (k + 1);
      item.node.ref = ref;
      item.el.setAttribute(REF_ATTR, ref);
      try {
        reg[ref] = { el: item.el, role: item.node.role, name: item.node.name };
      } catch (e) {}
      (item.inView ? visible : offscreen).push(item.node);
    }

    var nodes = visible.concat(offscreen).slice(0, MAX_NODES);
    return {
      url: location.href,
      title: document.title,
      nodes: nodes,
      count: kept.length,
      shown: nodes.length,
      truncated: kept.length > MAX_NODES,
    };
  };

  // Goes through the prototype's setter: frameworks that keep input values
  // in their own state shadow the element's value property and revert plain
  // assignments.
  function __vaskSetValue(el, text) {
    try {
      var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
      var proto =
        tagOf(el) === "TEXTAREA" && view.HTMLTextAreaElement
          ? view.HTMLTextAreaElement.prototype
          : view.HTMLInputElement.prototype;
      var desc = Object.getOwnPropertyDescriptor(proto, "value");
      if (desc && desc.set) {
        desc.set.call(el, text);
        return;
      }
    } catch (e) {}
    el.value = text;
  }

  function isRichEditable(el) {
    var tag = tagOf(el);
    return el.isContentEditable === true && tag !== "INPUT" && tag !== "TEXTAREA";
  }

  // A content-editable has no value: the text goes in through the selection
  // as an edit, which the browser reports with its own input event.
  function editText(el, text, append) {
    var doc = el.ownerDocument;
    var sel = doc.defaultView.getSelection();
    var range = doc.createRange();
    range.selectNodeContents(el);
    if (append) range.collapse(false);
    sel.removeAllRanges();
    sel.addRange(range);
    var done = false;
    try {
      done = doc.execCommand("insertText", false, text);
    } catch (e) {}
    if (!done) {
      range.deleteContents();
      if (text) range.insertNode(doc.createTextNode(text));
      fire(el, "input");
    }
    fire(el, "change");
  }

  function fire(el, type) {
    el.dispatchEvent(new Event(type, { bubbles: true }));
  }

  function enterEvent(type) {
    var ev = new KeyboardEvent(type, { key: "Enter", code: "Enter", keyCode: 13, which: 13, bubbles: true });
    // Not every engine takes the legacy codes from the init record.
    if (ev.keyCode !== 13) Object.defineProperty(ev, "keyCode", { get: function () { return 13; } });
    if (ev.which !== 13) Object.defineProperty(ev, "which", { get: function () { return 13; } });
    return ev;
  }

  // The focused element, followed into open shadow roots and same-origin
  // frames, where the document alone would only name the host or the frame.
  function focusedElement() {
    var el = document.activeElement;
    for (;;) {
      if (el && el.shadowRoot && el.shadowRoot.activeElement) {
        el = el.shadowRoot.activeElement;
      } else if (el && tagOf(el) === "IFRAME") {
        var doc = frameDocument(el);
        if (!doc || !doc.activeElement || doc.activeElement === doc.body) break;
        el = doc.activeElement;
      } else {
        break;
      }
    }
    return el;
  }

  function pickOption(el, wanted) {
    var opts = el.options;
    if (!opts) return null;
    var lower = wanted.toLowerCase();
    var tests = [
      function (o) { return o.value === wanted; },
      function (o) { return String(o.text).trim() === wanted; },
      function (o) { return String(o.text).trim().toLowerCase() === lower; },
    ];
    for (var t = 0; t < tests.length; t++) {
      for (var i = 0; i < opts.length; i++) if (tests[t](opts[i])) return opts[i];
    }
    return null;
  }

  var KINDS = { click: 1, fill: 1, type: 1, select: 1, press_enter: 1, scroll: 1 };

  window.__vask_action = function (a) {
    a = a || {};
    var kind = a.kind;
    if (typeof kind !== "string" || !Object.prototype.hasOwnProperty.call(KINDS, kind)) {
      return { ok: false, error: "unknown action" };
    }
    var el = a.ref ? __vaskResolve(String(a.ref)) : null;
    if (!el && kind !== "press_enter" && kind !== "scroll") return { ok: false, error: "ref not found" };
    var text = a.text == null ? "" : String(a.text);

    if (kind === "click") {
      try {
        el.scrollIntoView({ block: "center" });
      } catch (e) {}
      el.click();
    } else if (kind === "fill" || kind === "type") {
      el.focus();
      if (isRichEditable(el)) {
        editText(el, text, kind === "type");
      } else {
        var current = kind === "type" && el.value != null ? String(el.value) : "";
        __vaskSetValue(el, current + text);
        fire(el, "input");
        fire(el, "change");
      }
    } else if (kind === "select") {
      var wanted = String(a.value || a.text || "").trim();
      var opt = pickOption(el, wanted);
      if (opt) {
        el.value = opt.value;
      } else if (tagOf(el) === "SELECT") {
        // Assigning an unknown value would clear the current choice.
        return { ok: false, error: "option not found" };
      } else {
        el.value = wanted;
      }
      fire(el, "input");
      fire(el, "change");
    } else if (kind === "press_enter") {
      var target = el || focusedElement() || document.body || document.documentElement;
      target.dispatchEvent(enterEvent("keydown"));
      target.dispatchEvent(enterEvent("keypress"));
      target.dispatchEvent(enterEvent("keyup"));
      var form = target.form || (target.closest ? target.closest("form") : null);
      if (form && typeof form.requestSubmit === "function") {
        try {
          form.requestSubmit();
        } catch (e) {
          try {
            form.submit();
          } catch (e2) {}
        }
      }
    } else {
      window.scrollBy(Number(a.scrollX) || 0, Number(a.scrollY) || 0);
    }
    return { ok: true, url: location.href };
  };

  window.__vask_driver = true;
})();
