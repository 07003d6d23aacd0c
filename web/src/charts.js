// The Ledger tab's charts, drawn with Chart.js on canvases (no markup from
// the data: every label is text the library paints). Each chart has its
// numbers one click away as a table, and tells its series apart by marker
// shape and line dash as well as by colour.

import { BarController, BarElement, CategoryScale, Chart, Legend,
         LinearScale, LineController, LineElement, LogarithmicScale,
         PointElement, ScatterController, SubTitle, Tooltip } from 'chart.js';

import { alphaOf, countKinds, entryRows, kZ999Limit, kZ99Limit, listTests,
         luckyUsers, playerRows, playersToDraw, positionRows, visibleText,
         windowRows } from './ledger_data.js';

Chart.register(BarController, BarElement, CategoryScale, Legend, LinearScale,
               LineController, LineElement, LogarithmicScale, PointElement,
               ScatterController, SubTitle, Tooltip);

const kInk = '#1d2430';
const kMuted = '#8a94a6';
const kAccent = '#2457c5';
const kBad = '#b3261e';
const kMaxListsListed = 1000;

const charts = [];  // drawn, destroyed before the next results

function element(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'text') node.textContent = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function format(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number') {
    return Number.isInteger(value) ? value.toLocaleString('en')
                                   : value.toPrecision(6);
  }
  return visibleText(value);
}

// A table of `rows` under `columns` ([heading, row => value]).
function numbersTable(caption, columns, rows) {
  const head = element('tr', {}, columns.map(([heading]) =>
    element('th', { scope: 'col', text: heading })));
  const body = rows.map((row) => element('tr', {}, columns.map(([, get]) =>
    element('td', { text: format(get(row)) }))));
  return element('table', { class: 'numbers' }, [
    element('caption', { text: caption }),
    element('thead', {}, [head]),
    element('tbody', {}, body),
  ]);
}

// A figure: title, note, the canvas, and a button that shows the table.
function figure(container, id, title, note, makeTable) {
  const canvas = element('canvas', { role: 'img', 'aria-label': title });
  const box = element('div', { class: 'chart-box' }, [canvas]);
  const tableBox = element('div', { class: 'table-box', hidden: '' });
  const button = element('button', { type: 'button', class: 'show-numbers',
                                     text: 'Show numbers' });
  button.addEventListener('click', () => {
    if (tableBox.hidden && tableBox.childElementCount === 0) {
      tableBox.append(makeTable());
    }
    tableBox.hidden = !tableBox.hidden;
    button.textContent = tableBox.hidden ? 'Show numbers' : 'Hide numbers';
  });
  const fig = element('figure', { id, class: 'chart' }, [
    element('h3', { text: title }),
    element('p', { class: 'note', text: note }),
    box, button, tableBox,
  ]);
  container.append(fig);
  return { canvas, fig, tableBox, button };
}

function draw(canvas, config) {
  const chart = new Chart(canvas, {
    ...config,
    options: {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      ...config.options,
    },
  });
  charts.push(chart);
  return chart;
}

function listLabel(index, text, kind = 'List') {
  const whole = visibleText(text);
  return `${kind} ${index + 1}: ${whole.length > 60 ? `${whole.slice(0, 57)}…` : whole}`;
}

// Observed counts against expected, one chart for an item (a list, a
// pool) chosen from `items`: bars for the 99 % interval of a fair draw,
// dashes for expected, triangles for observed inside it, crosses outside.
// `rows(item)` gives {label, expected, low, high, observed, outside}.
function intervalChart(container, { id, title, note, items, itemLabel, rows, columns,
                                    xTitle, yTitle, pick = 'List' }) {
  if (items.length === 0) return;
  const select = element('select', { 'aria-label': title });
  items.slice(0, kMaxListsListed).forEach((item, index) => {
    select.append(element('option', { value: String(index), text: itemLabel(index, item) }));
  });
  let current = 0;
  const makeTable = () => numbersTable(itemLabel(current, items[current]), columns,
                                       rows(items[current]));
  const { canvas, fig, tableBox, button } = figure(container, id, title, note, makeTable);
  fig.insertBefore(element('label', { class: 'inline', text: `${pick} ` }, [select]),
                   canvas.parentElement);
  let chart = null;
  const render = () => {
    const shown = rows(items[current]);
    chart?.destroy();
    chart = draw(canvas, {
      data: {
        labels: shown.map((r) => r.label),
        datasets: [
          { type: 'bar', label: '99 % interval', data: shown.map((r) => [r.low, r.high]),
            backgroundColor: 'rgba(138, 148, 166, 0.35)', borderColor: kMuted,
            borderWidth: 1, order: 3 },
          { type: 'line', label: 'Expected', data: shown.map((r) => r.expected),
            showLine: false, pointStyle: 'line', pointRadius: 12, borderWidth: 3,
            borderColor: kInk, backgroundColor: kInk, order: 2 },
          { type: 'line', label: 'Observed', data: shown.map((r) => r.observed),
            showLine: false,
            pointStyle: shown.map((r) => (r.outside ? 'crossRot' : 'triangle')),
            pointRadius: shown.map((r) => (r.outside ? 9 : 6)), borderWidth: 2,
            borderColor: shown.map((r) => (r.outside ? kBad : kAccent)),
            backgroundColor: shown.map((r) => (r.outside ? kBad : kAccent)), order: 1 },
        ],
      },
      options: {
        scales: {
          x: { title: { display: xTitle !== undefined, text: xTitle ?? '' } },
          y: { beginAtZero: true, title: { display: true, text: yTitle } },
        },
      },
    });
  };
  select.addEventListener('change', () => {
    current = Number(select.value);
    tableBox.replaceChildren();
    tableBox.hidden = true;
    button.textContent = 'Show numbers';
    render();
  });
  render();
}

const kIntervalColumns = [
  ['Expected', (r) => r.expected], ['99 % low', (r) => r.low],
  ['99 % high', (r) => r.high], ['Observed', (r) => r.observed],
  ['Outside', (r) => (r.outside ? 'yes' : 'no')],
];

// Observed against expected outcomes per entry of one weight list.
function oddsChart(container, odds) {
  intervalChart(container, {
    id: 'chart-odds', title: 'Observed and expected outcomes per entry',
    note: 'Bars: the 99 % interval of a fair draw (expected ± 2.576 standard ' +
          'deviations of the binomial law, normal approximation); dashes: ' +
          'expected; triangles: observed inside the interval, crosses: outside.',
    items: odds, itemLabel: (index, list) => listLabel(index, list.weights),
    rows: (list) => entryRows(list).map((r) => ({ ...r, label: `#${r.id}` })),
    columns: [['Entry', (r) => r.id], ['Probability', (r) => r.probability],
              ...kIntervalColumns],
    yTitle: 'outcomes',
  });
}

// A weight list's top outcomes window by window, against draws × the top
// probability.
function windowsChart(container, lists) {
  intervalChart(container, {
    id: 'chart-windows', title: 'Top outcomes over time, window by window',
    note: 'Per window of the odds-drift screen (of --window by time when ' +
          'every draw of the list has one, else of --window-draws lines, ' +
          'named by their first record): the top outcomes (the least likely ' +
          'entries) against those expected, the window\'s draws times the ' +
          'top probability. Bars: the 99 % interval of a fair draw (binomial ' +
          'law, normal approximation); dashes: expected; triangles: observed ' +
          'inside the interval, crosses: outside.',
    items: lists, itemLabel: (index, list) => listLabel(index, list.weights),
    rows: windowRows,
    columns: [['Window', (r) => r.window], ['Start (UTC)', (r) => r.start],
              ['First record', (r) => r.first], ['Draws', (r) => r.draws],
              ...kIntervalColumns],
    xTitle: 'window', yTitle: 'top outcomes',
  });
}

// Where a pool list's top prizes lay, tenth by tenth of the slots.
function positionsChart(container, pools) {
  intervalChart(container, {
    id: 'chart-positions', title: 'Top prizes by position in the pool',
    note: 'Per pool list, over the issues whose tables the audit built ' +
          '(the slot-position screen): the top prizes in each tenth of the ' +
          'slots against those expected, issues × top prizes × the tenth\'s ' +
          'share of the slots. Bars: the 99 % interval (the hypergeometric ' +
          'law of each issue, normal approximation); dashes: expected; ' +
          'triangles: observed inside the interval, crosses: outside.',
    items: pools, itemLabel: (index, pool) => listLabel(index, pool.rewards, 'Pool list'),
    rows: positionRows, pick: 'Pool list',
    columns: [['Tenth', (r) => r.label], ['Slots', (r) => r.slots], ...kIntervalColumns],
    xTitle: 'position in the pool (tenths of the slots)', yTitle: 'top prizes',
  });
}

// The players' top outcomes against those expected, with the control
// limits of a fair draw: every player of the charts file (those flagged
// marked, at most kMaxPlayersDrawn drawn), or without one the flagged
// players of the findings alone.
function usersChart(container, findings, players) {
  const all = players === null ? luckyUsers(findings).map((u) => ({ ...u, flagged: true }))
      : playerRows(players, findings);
  // Flagged players first, then the furthest from expected.
  const drawn = [...playersToDraw(all)].sort((a, b) => (b.flagged - a.flagged) ||
      (Math.abs(b.z ?? 0) - Math.abs(a.z ?? 0)));
  const flagged = drawn.filter((u) => u.flagged);
  const others = drawn.filter((u) => !u.flagged);
  const most = Math.max(1, ...drawn.map((u) => u.expected));
  const limit = (z) => {
    const points = [];
    for (let i = 0; i <= 100; ++i) {
      const e = (most * 1.05 * i) / 100;
      points.push({ x: e, y: Math.max(0, e + z * Math.sqrt(e)) });
    }
    return points;
  };
  const notDrawn = all.length - drawn.length;
  const count = (n, what) => `${n.toLocaleString('en')} ${what}${n === 1 ? '' : 's'}`;
  const shown = players === null
      ? `Without a charts file, the flagged players alone: ${count(flagged.length, 'player')}.`
      : notDrawn > 0
          ? `${count(drawn.length, 'player')} drawn, every flagged one and the others ` +
            `furthest from expected; ${count(notDrawn, 'player')} not drawn.`
          : `All ${count(all.length, 'player')} drawn.`;
  const columns = [
    ['Player', (u) => u.user], ['Draws', (u) => u.draws], ['Top outcomes', (u) => u.top],
    ['Expected', (u) => u.expected],
    ...(players === null ? [] : [['z', (u) => u.z], ['Flagged', (u) => (u.flagged ? 'yes' : 'no')]]),
    ['p', (u) => u.p], ['Adjusted p', (u) => u.adjusted],
  ];
  const { canvas, fig } = figure(container, 'chart-users', 'Players\' luck: top outcomes against expected',
      'Each player at the top outcomes expected from the exact odds of their ' +
      'draws and those they got: flagged players (lucky-user) as red ' +
      'diamonds, the others as circles. Lines: expected (solid), and the ' +
      'control limits that a fair count passes once in 100 and once in ' +
      '1,000 on each side (dashed and dotted; normal approximation, ' +
      'expected ± 2.326 or 3.090 times its square root).',
      () => numbersTable(players === null ? 'Flagged players'
                             : `Players drawn (${drawn.length.toLocaleString('en')} of ` +
                               `${all.length.toLocaleString('en')})`, columns, drawn));
  fig.insertBefore(element('p', { class: 'note players-drawn', text: shown }), canvas.parentElement);
  const limitLine = (label, z, dash, legend = true) => ({
    type: 'line', label, data: limit(z), pointRadius: 0, borderColor: kMuted,
    borderDash: dash, borderWidth: 1.5, legend,
  });
  draw(canvas, {
    type: 'scatter',
    data: {
      datasets: [
        { label: 'Flagged players', data: flagged.map((u) => ({ x: u.expected, y: u.top })),
          pointStyle: 'rectRot', pointRadius: 8, backgroundColor: kBad, borderColor: kBad,
          order: 1 },
        ...(players === null ? [] : [
          { label: 'Other players', data: others.map((u) => ({ x: u.expected, y: u.top })),
            pointStyle: 'circle', pointRadius: 3, backgroundColor: 'rgba(36, 87, 197, 0.45)',
            borderColor: kAccent, borderWidth: 1, order: 2 }]),
        { type: 'line', label: 'Expected', data: limit(0), pointRadius: 0,
          borderColor: kInk, borderWidth: 1.5 },
        limitLine('99 % limits', kZ99Limit, [6, 4]),
        limitLine('99.9 % limits', kZ999Limit, [2, 3]),
        limitLine('99 % lower limit', -kZ99Limit, [6, 4], false),
        limitLine('99.9 % lower limit', -kZ999Limit, [2, 3], false),
      ],
    },
    options: {
      plugins: {
        legend: { labels: { filter: (item, data) => data.datasets[item.datasetIndex].legend !== false } },
        subtitle: { display: notDrawn > 0, text: notDrawn > 0 ? `${count(notDrawn, 'player')} not drawn` : '' },
      },
      scales: {
        x: { type: 'linear', beginAtZero: true, title: { display: true, text: 'expected top outcomes' } },
        y: { beginAtZero: true, title: { display: true, text: 'top outcomes' } },
      },
    },
  });
}

// Every list's tests as -log10 p: the fairness test of the odds file and
// each list finding (adjusted p), against -log10 alpha.
function listTestsChart(container, odds, findings, alpha) {
  const rows = listTests(odds, findings);
  if (rows.length === 0) return;
  const lists = [...new Set(rows.map((r) => r.list))].sort((a, b) => a - b);
  const tests = [...new Set(rows.map((r) => r.test))];
  const styles = [
    { backgroundColor: 'rgba(36, 87, 197, 0.55)', borderDash: [] },
    { backgroundColor: 'rgba(179, 38, 30, 0.65)', borderDash: [4, 2] },
    { backgroundColor: 'rgba(23, 112, 58, 0.6)', borderDash: [1, 2] },
    { backgroundColor: 'rgba(29, 36, 48, 0.6)', borderDash: [6, 2] },
    { backgroundColor: 'rgba(138, 148, 166, 0.8)', borderDash: [2, 6] },
    { backgroundColor: 'rgba(120, 60, 160, 0.6)', borderDash: [8, 4] },
  ];
  const score = (r) => {
    const p = Number(r.adjusted ?? r.p);
    return p > 0 ? -Math.log10(p) : p === 0 ? 320 : null;
  };
  const { canvas } = figure(container, 'chart-lists', 'Tests of each list',
      `Bars: -log10 of each test's p (list findings: the adjusted p); ` +
      `the solid line is -log10 alpha (${alpha}): a bar above it is a ` +
      'finding. Tests are told apart by the legend\'s order and dashed ' +
      'outlines as well as colour. Lists are numbered in the odds file\'s ' +
      'order; the table names them.',
      () => numbersTable('Tests of each list', [
        ['List', (r) => r.list], ['Weights', (r) => r.weights], ['Test', (r) => r.test],
        ['p', (r) => r.p], ['Adjusted p', (r) => r.adjusted],
      ], rows));
  draw(canvas, {
    data: {
      labels: lists.map((l) => `List ${l}`),
      datasets: [
        ...tests.map((test, i) => ({
          type: 'bar', label: test,
          data: lists.map((l) => {
            const row = rows.find((r) => r.list === l && r.test === test);
            return row ? score(row) : null;
          }),
          backgroundColor: styles[i % styles.length].backgroundColor,
          borderColor: kInk, borderWidth: 1,
          borderDash: styles[i % styles.length].borderDash,
        })),
        { type: 'line', label: `alpha ${alpha}`,
          data: lists.map(() => -Math.log10(alpha)), pointRadius: 0,
          borderColor: kBad, borderWidth: 2 },
      ],
    },
    options: { scales: { y: { beginAtZero: true, title: { display: true, text: '-log10 p' } } } },
  });
}

function kindsChart(container, findings) {
  const counts = countKinds(findings);
  if (counts.length === 0) return;
  const { canvas } = figure(container, 'chart-kinds', 'Findings by kind',
      'How many findings of each kind the audit wrote.',
      () => numbersTable('Findings by kind', [
        ['Kind', ([kind]) => kind], ['Findings', ([, count]) => count],
      ], counts));
  draw(canvas, {
    type: 'bar',
    data: {
      labels: counts.map(([kind]) => kind),
      datasets: [{ label: 'findings', data: counts.map(([, count]) => count),
                   backgroundColor: 'rgba(36, 87, 197, 0.55)', borderColor: kInk,
                   borderWidth: 1 }],
    },
    options: { indexAxis: 'y', plugins: { legend: { display: false } },
               scales: { x: { type: 'logarithmic', title: { display: true, text: 'findings' } } } },
  });
}

// Draws every chart of the results into `container`, replacing those drawn.
// `charts` is what parseCharts read from the charts file, or null.
export function drawCharts(container, { findings, odds, charts: chartsFile, args }) {
  for (const chart of charts.splice(0)) chart.destroy();
  container.replaceChildren();
  kindsChart(container, findings);
  oddsChart(container, odds);
  listTestsChart(container, odds, findings, alphaOf(args));
  windowsChart(container, chartsFile?.lists ?? []);
  positionsChart(container, chartsFile?.pools ?? []);
  usersChart(container, findings, chartsFile?.players ?? null);
}
