// The page around the program (quellform-page.js, the window program built for WebAssembly):
// the canvas and its size, the browser's keys, buttons and pointer turned into the window's
// callbacks, the right button's menu, and window.quellform for tests and embedding pages.
"use strict";
(function () {
  const params = new URLSearchParams(window.location.search);
  const canvas = document.getElementById("canvas");
  const menu = document.getElementById("menu");
  const q = (window.quellform = window.quellform || {});
  q.ready = false;
  q.pictures = q.pictures || 0;

  // ?size=WxH fixes the canvas; otherwise it fills the page and follows it.
  let fixed = null;
  const size = /^(\d{1,5})x(\d{1,5})$/.exec(params.get("size") || "");
  if (size && Number(size[1]) > 0 && Number(size[2]) > 0) {
    fixed = [Number(size[1]), Number(size[2])];
  }
  const wanted = () => fixed || [Math.max(1, window.innerWidth), Math.max(1, window.innerHeight)];
  const apply = ([w, h]) => {
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
  };

  // ?c3=C3&c5=C5 opens that shape in shape-choosing mode; the numbers are read by the program's
  // own reader once it has loaded (start), so that the page takes what the window takes. A number
  // it refuses is taken as 0, with the refusal in the console.
  const shape = params.has("c3") || params.has("c5");
  const coefficient = (name) => {
    const text = (params.get(name) || "").trim();
    if (text === "") return 0;
    const v = M.ccall("qf_page_number", "number", ["string"], [text]);
    if (Number.isNaN(v)) {
      const why = M.ccall("qf_page_number_refusal", "string", ["string"], [text]);
      console.warn("quellform: " + name + "=" + text + " " + why + "; taking 0 for it");
    }
    return v;
  };

  let pointer = [0, 0];
  const held = new Set();
  const at = (event) => {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((event.clientX - r.left) * canvas.width / r.width),
            Math.floor((event.clientY - r.top) * canvas.height / r.height)];
  };

  // The window's menus, labelled from the program's state each time the menu opens (the labels
  // carry the keys and the switches' states): the main menu (qf_page_menu's menu 0) with its
  // submenus Spotlight (1) and View (2), which its entries of value -1 open in that order.
  let M = null;
  const closeMenu = () => {
    if (!menu.hidden) {
      menu.hidden = true;
      M._qf_page_menu_status(0);
    }
  };
  const build = (entries, number, submenus, into) => {
    let next = 0;
    for (const [label, value] of entries) {
      const li = document.createElement("li");
      li.textContent = label;
      if (value === -1) {
        const [sub_number, sub_entries] = submenus[next++];
        li.className = "sub";
        const ul = document.createElement("ul");
        build(sub_entries, sub_number, [], ul);
        li.appendChild(ul);
      } else {
        li.dataset.menu = number;
        li.dataset.value = value;
      }
      into.appendChild(li);
    }
  };
  const openMenu = (x, y) => {
    const menus = JSON.parse(M.UTF8ToString(M._qf_page_menus()));
    menu.textContent = "";
    const ul = document.createElement("ul");
    ul.className = "entries";
    ul.style.cssText = "display:block;position:static;border:0;box-shadow:none;margin:0;padding:0";
    build(menus.main, 0, [[1, menus.spotlight], [2, menus.view]], ul);
    menu.appendChild(ul);
    menu.style.left = x + "px";
    menu.style.top = y + "px";
    menu.hidden = false;
    M._qf_page_menu_status(1);
  };

  // ?grid=N&dt=DT: the resolution, read by the program's own readers as the window's --grid and
  // --dt are; a value it refuses is ignored, with the refusal in the console.
  const resolution = () => {
    if (!params.has("grid") && !params.has("dt")) return;
    const value = (name) => (params.has(name) ? params.get(name).trim() : null);
    const warnings = M.ccall("qf_page_resolution", "string", ["string", "string"],
                             [value("grid"), value("dt")]);
    for (const line of warnings.split("\n")) {
      if (line !== "") console.warn(line);
    }
  };

  function start() {
    M = window.Module;
    M.qf_close_menu = closeMenu;
    apply(wanted());
    resolution();
    const c3 = shape ? coefficient("c3") : 0;
    const c5 = shape ? coefficient("c5") : 0;
    const ok = M._qf_page_start(canvas.width, canvas.height, shape ? 1 : 0,
                                Number.isNaN(c3) ? 0 : c3, Number.isNaN(c5) ? 0 : c5);
    if (!ok) {
      const m = document.getElementById("message");
      m.textContent = "Quellform needs WebGL2, which this browser does not offer.";
      m.hidden = false;
      return;
    }
    q.state = () => JSON.parse(M.UTF8ToString(M._qf_page_state()));

    window.addEventListener("resize", () => {
      if (fixed) return;
      apply(wanted());
      M._qf_page_reshape(canvas.width, canvas.height);
    });

    const special = { ArrowLeft: 100, ArrowUp: 101, ArrowRight: 102, ArrowDown: 103 };
    document.addEventListener("keydown", (event) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (event.key in special) {
        M._qf_page_special(special[event.key], pointer[0], pointer[1]);
      } else if (event.key === "Escape") {
        M._qf_page_key(27, pointer[0], pointer[1]);
      } else if (event.key === "Enter") {
        M._qf_page_key(13, pointer[0], pointer[1]);
      } else if (event.key.length === 1 && event.key.charCodeAt(0) < 128) {
        M._qf_page_key(event.key.charCodeAt(0), pointer[0], pointer[1]);
      } else {
        return;
      }
      event.preventDefault();
    });

    canvas.addEventListener("mousedown", (event) => {
      canvas.focus();
      closeMenu();
      if (event.button > 1) return;  // the right button opens the menu
      event.preventDefault();
      pointer = at(event);
      held.add(event.button);
      M._qf_page_mouse(event.button, 0, pointer[0], pointer[1]);
    });
    // Drags go on outside the canvas, as a window keeps the pointer while a button is held.
    window.addEventListener("mousemove", (event) => {
      pointer = at(event);
      if (held.size > 0) M._qf_page_motion(pointer[0], pointer[1]);
    });
    window.addEventListener("mouseup", (event) => {
      if (!held.has(event.button)) return;
      held.delete(event.button);
      pointer = at(event);
      M._qf_page_mouse(event.button, 1, pointer[0], pointer[1]);
    });
    canvas.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      openMenu(event.clientX, event.clientY);
    });
    menu.addEventListener("contextmenu", (event) => event.preventDefault());
    menu.addEventListener("click", (event) => {
      const li = event.target.closest("li");
      if (!li || li.dataset.menu === undefined) return;
      closeMenu();
      M._qf_page_menu(Number(li.dataset.menu), Number(li.dataset.value));
    });
    document.addEventListener("mousedown", (event) => {
      if (!menu.contains(event.target) && event.target !== canvas) closeMenu();
    });
    canvas.focus();
  }

  window.Module = {
    canvas: canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // The milliseconds the frame's play tick took (its flow commands) and its drawing (the
    // program's calls, not the GPU's work after them).
    qf_frame_drawn: (tick_ms, draw_ms) => {
      q.last_tick_ms = tick_ms;
      q.last_frame_ms = draw_ms;
      if (!q.ready) {
        q.first_frame_ms = performance.now();
        q.ready = true;
      }
      q.frames = (q.frames || 0) + 1;
    },
    // The overlay's font is loaded before the first frame sets any text (a missing font falls
    // back to the browser's monospace).
    onRuntimeInitialized: () => {
      const loaded = document.fonts && document.fonts.load
        ? document.fonts.load("14px 'Quellform Mono'") : Promise.resolve();
      loaded.catch(() => {}).then(start);
    },
  };
})();
