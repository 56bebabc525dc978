// The buttons beside the picture, for a hand without a keyboard (a phone, a tablet, a lecture's
// pointer): each does what its key or menu entry does, through the same code (the page's key
// dispatch, window.quellform.press, and the program's menu callback), so that a button can never
// do other than its key. The bar is the element #controls, built from the one table below: a row
// is a button. It can be folded away (remembered in localStorage); on a tall screen it is a bar
// below the canvas, which the canvas leaves room for (window.quellform.controls_room), so that it
// covers no part of the surface; on a wide one a column at the right edge, where the square of the
// picture leaves the screen free.
"use strict";
(function () {
  const q = (window.quellform = window.quellform || {});
  const program = () => window.Module;

  // The main menu's entry of this label (qf_page_menus: the window's own entry list).
  const menuEntry = (label) => {
    const menus = JSON.parse(program().UTF8ToString(program()._qf_page_menus()));
    return menus.main.find(([text]) => text === label)[1];
  };

  // One row per button: its name (its word on screen and its accessible name), a mark beside the
  // word, what it does: the key it presses (`key`, as KeyboardEvent.key), the main menu's entry it
  // chooses (`menu`, its label) or, for what no key does, a function of its own (`act`); its
  // tooltip (`says`, naming the key as the help does) and aria-keyshortcuts, and the switch of
  // state() that it shows as pressed. A row with `dimension` is shown only in that dimension
  // (state().dimension); `in3` holds the name and tooltip a row has in dimension 3, where the
  // window's menu words it otherwise.
  const rows = [
    { name: "Play", mark: "\u25B6", key: " ", says: "Play / pause (space)", shortcut: "Space",
      pressed: "playing" },
    { name: "Step", mark: "\u2191", key: "ArrowUp", says: "One step of the flow (\u2191)",
      shortcut: "ArrowUp" },
    { name: "Keep area", mark: "\u25CE", key: "a", says: "Area-keeping flow on / off (a)",
      shortcut: "A", pressed: "area_keeping",
      in3: { name: "Keep volume", says: "Volume-keeping flow on / off (a)" } },
    { name: "Cut", mark: "\u2702", key: "c", says: "Surgery: cut the 3-sphere at its neck (c)",
      shortcut: "C", dimension: 3 },
    { name: "Start again", mark: "\u21BA", key: "Enter", says: "Start this shape again (Return)",
      shortcut: "Enter" },
    { name: "New shape", mark: "\u270E", menu: "New shape",
      says: "New shape: drags change the shape (the menu's New shape)" },
    { name: "Info", mark: "i", key: "i", says: "Info overlay on / off (i)", shortcut: "I",
      pressed: "info" },
    { name: "Colours", mark: "\u25D0", key: "k", says: "Curvature colours on / off (k)",
      shortcut: "K", pressed: "curvature" },
    { name: "Help", mark: "?", key: "h", says: "Help on / off, or its next page (h)",
      shortcut: "H", pressed: "help" },
  ];

  const folded_key = "quellform.controls.folded";
  const remembered = () => {
    try {
      return window.localStorage.getItem(folded_key) === "1";
    } catch (e) {
      return false;  // no storage (a file, a private window): unfolded
    }
  };
  const remember = (folded) => {
    try {
      window.localStorage.setItem(folded_key, folded ? "1" : "0");
    } catch (e) {
      // Not remembered, but folded all the same.
    }
  };

  let bar = null;
  let fold = null;
  const buttons = [];

  // A button pressed by a pointer gives the keys back to the picture (space then plays, as it did
  // before); one reached by Tab keeps them, as a keyboard's user expects.
  const keysToPicture = () => document.getElementById("canvas").focus({ preventScroll: true });

  const act = (row) => {
    if (!q.ready) return;
    if (row.act) {
      row.act();
    } else if (row.menu !== undefined) {
      program()._qf_page_menu(0, menuEntry(row.menu));
    } else {
      q.press(row.key);
    }
    refresh();
  };

  const add = (row) => {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "control";
    button.setAttribute("aria-label", row.name);
    button.title = row.says;
    if (row.shortcut) button.setAttribute("aria-keyshortcuts", row.shortcut);
    const mark = document.createElement("span");
    mark.className = "mark";
    mark.setAttribute("aria-hidden", "true");
    mark.textContent = row.mark || "";
    const word = document.createElement("span");
    word.className = "word";
    word.textContent = row.name;
    button.append(mark, word);
    if (row.pressed) button.setAttribute("aria-pressed", "false");
    // Shown once the program tells its dimension (refresh).
    if (row.dimension) button.hidden = true;
    // Until the program has drawn its first frame a button does nothing (act), and says so.
    if (!q.ready) button.setAttribute("aria-disabled", "true");
    button.addEventListener("click", (event) => {
      act(row);
      if (event.detail > 0) keysToPicture();
    });
    bar.insertBefore(button, fold);
    buttons.push([row, button]);
    return button;
  };

  // The pressed switches and the play mark as the state is now (after each frame drawn).
  let shown = -1;
  const refresh = () => {
    if (!q.ready) return;
    shown = q.frames;
    const state = q.state();
    for (const [, button] of buttons) button.removeAttribute("aria-disabled");
    const dimension = state.dimension;
    let moved = false;
    for (const [row, button] of buttons) {
      const hidden = row.dimension !== undefined && row.dimension !== dimension;
      if (button.hidden !== hidden) {
        button.hidden = hidden;
        moved = true;
      }
      const worded = dimension === 3 && row.in3 ? row.in3 : row;
      if (button.lastChild.textContent !== worded.name) {
        button.lastChild.textContent = worded.name;
        button.setAttribute("aria-label", worded.name);
        button.title = worded.says;
        moved = true;
      }
    }
    // A button shown or hidden, or worded anew, may take the bar a row more or less.
    if (moved && q.reshape) q.reshape();
    for (const [row, button] of buttons) {
      if (!row.pressed) continue;
      button.setAttribute("aria-pressed", state[row.pressed] ? "true" : "false");
      if (row.key === " ") button.firstChild.textContent = state.playing ? "\u275A\u275A" : row.mark;
    }
  };
  const watch = () => {
    if (q.ready && q.frames !== shown) refresh();
    requestAnimationFrame(watch);
  };

  const setFolded = (folded) => {
    bar.classList.toggle("folded", folded);
    fold.setAttribute("aria-expanded", folded ? "false" : "true");
    fold.setAttribute("aria-label", folded ? "Show controls" : "Hide controls");
    fold.title = folded ? "Show the buttons" : "Fold the buttons away";
    fold.firstChild.textContent = folded ? "\u2630" : "\u25BE";
    if (q.reshape) q.reshape();
  };

  // The CSS pixels at the canvas's foot that the bar takes on a tall screen (below the canvas),
  // 0 where it lies over the canvas's free edge or is folded.
  q.controls_room = () => {
    if (!bar || bar.classList.contains("folded")) return 0;
    if (getComputedStyle(bar).getPropertyValue("--below").trim() !== "1") return 0;
    return Math.ceil(bar.getBoundingClientRect().height);
  };
  // A button more (its row as those above), placed before the fold button.
  // The canvas gives the bar the room it takes now (a bar of more buttons may wrap to a row more).
  q.add_control = (row) => {
    rows.push(row);
    if (!bar) return null;
    const button = add(row);
    if (q.reshape) q.reshape();
    return button;
  };

  const build = () => {
    bar = document.getElementById("controls");
    fold = document.createElement("button");
    fold.type = "button";
    fold.className = "control fold";
    const mark = document.createElement("span");
    mark.className = "mark";
    mark.setAttribute("aria-hidden", "true");
    fold.append(mark);
    fold.addEventListener("click", (event) => {
      const folded = !bar.classList.contains("folded");
      remember(folded);
      setFolded(folded);
      if (event.detail > 0) keysToPicture();
    });
    bar.appendChild(fold);
    for (const row of rows) add(row);
    setFolded(remembered());
    bar.hidden = false;
    requestAnimationFrame(watch);
  };
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", build);
  } else {
    build();
  }
})();
