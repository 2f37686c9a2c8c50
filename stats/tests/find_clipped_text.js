// Appended to a copy of a page as a script: finds every piece of text drawn outside a box that clips
// it (an SVG viewport, an element that hides its overflow) or off the page to the left or the top,
// and writes what it found into a <pre id="clipped"> at the end of the body: "checked N", then one
// "clipped: TEXT" line for each such piece.
(function () {
  const clipped = [];
  let checked = 0;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.data.trim()) continue;
    const parent = node.parentElement;
    let box;
    if (parent instanceof SVGElement) {
      box = parent.getBoundingClientRect();
    } else {
      const range = document.createRange();
      range.selectNodeContents(node);
      box = range.getBoundingClientRect();
    }
    if (box.width === 0 || box.height === 0) continue;  // not drawn, as the title of a bar
    ++checked;
    let out = box.left + window.scrollX < 0 || box.top + window.scrollY < 0;
    for (let e = parent; e && !out; e = e.parentElement) {
      if (!(e instanceof SVGSVGElement) && getComputedStyle(e).overflow === 'visible') continue;
      const r = e.getBoundingClientRect();
      const slack = 0.5;
      out = box.left < r.left - slack || box.right > r.right + slack || box.top < r.top - slack ||
          box.bottom > r.bottom + slack;
    }
    if (out) clipped.push('clipped: ' + node.data.trim());
  }
  const report = document.createElement('pre');
  report.id = 'clipped';
  report.textContent = ['checked ' + checked].concat(clipped).join('\n');
  document.body.appendChild(report);
})();
