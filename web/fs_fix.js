// Emscripten 3.1.6's rename over an existing file leaves the file it
// replaced in the file system's table of names: once the new file has gone
// from that name (renamed on, or removed), a lookup finds the old one again
// (a score file renamed away still opened, its old bytes and all). Every
// save renames a new file over the old one; the replaced one is taken out
// of the table here.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var rename = FS.rename;
  FS.rename = function (from, to) {
    var replaced = null;
    try { replaced = FS.lookupPath(to).node; } catch (e) { /* nothing there yet */ }
    rename(from, to);
    if (replaced && FS.lookupPath(to).node !== replaced) FS.hashRemoveNode(replaced);
  };
});
