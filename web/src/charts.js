// The Ledger tab's charts, drawn with Chart.js on canvases (no markup from
// the data: every label is text the library paints). Each chart has its
// numbers one click away as a table, and tells its series apart by marker
// shape and line dash as well as by colour.

import { BarController, BarElement, CategoryScale, Chart, Legend,
         LinearScale, LineController, LineElement, LogarithmicScale,
         PointElement, ScatterController, Tooltip } from 'chart.js';

import { alphaOf, countKinds, entryRows, kZ999Limit, kZ99Limit, listTests,
         luckyUsers } from './ledger_data.js';

Chart.register(BarController, BarElement, CategoryScale, Legend, LinearScale,
               LineController, LineElement, LogarithmicScale, PointElement,
               ScatterController, Tooltip);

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
  return String(value);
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

function listLabel(index, weights) {
  const text = String(weights);
  return `List ${index + 1}: ${text.length > 60 ? `${text.slice(0, 57)}…` : text}`;
}

// Observed against expected outcomes per entry of one weight list, with
// the interval a fair draw falls in 99 times in 100.
function oddsChart(container, odds) {
  if (odds.length === 0) return;
  const select = element('select', { 'aria-label': 'Weight list' });
  odds.slice(0, kMaxListsListed).forEach((list, index) => {
    select.append(element('option', { value: String(index),
                                      text: listLabel(index, list.weights) }));
  });
  let current = 0;
  const makeTable = () => numbersTable(listLabel(current, odds[current].weights), [
    ['Entry', (r) => r.id], ['Probability', (r) => r.probability],
    ['Expected', (r) => r.expected], ['99 % low', (r) => r.low],
    ['99 % high', (r) => r.high], ['Observed', (r) => r.observed],
    ['Outside', (r) => (r.outside ? 'yes' : 'no')],
  ], entryRows(odds[current]));
  const { canvas, fig, tableBox } = figure(container, 'chart-odds',
      'Observed and expected outcomes per entry',
      'Bars: the 99 % interval of a fair draw (expected ± 2.576 standard ' +
      'deviations of the binomial law, normal approximation); dashes: ' +
      'expected; triangles: observed inside the interval, crosses: outside.',
      makeTable);
  fig.insertBefore(element('label', { class: 'inline', text: 'List ' }, [select]),
                   canvas.parentElement);
  let chart = null;
  const render = () => {
    const rows = entryRows(odds[current]);
    chart?.destroy();
    chart = draw(canvas, {
      data: {
        labels: rows.map((r) => `#${r.id}`),
        datasets: [
          { type: 'bar', label: '99 % interval', data: rows.map((r) => [r.low, r.high]),
            backgroundColor: 'rgba(138, 148, 166, 0.35)', borderColor: kMuted,
            borderWidth: 1, order: 3 },
          { type: 'line', label: 'Expected', data: rows.map((r) => r.expected),
            showLine: false, pointStyle: 'line', pointRadius: 12, borderWidth: 3,
            borderColor: kInk, backgroundColor: kInk, order: 2 },
          { type: 'line', label: 'Observed', data: rows.map((r) => r.observed),
            showLine: false,
            pointStyle: rows.map((r) => (r.outside ? 'crossRot' : 'triangle')),
            pointRadius: rows.map((r) => (r.outside ? 9 : 6)), borderWidth: 2,
            borderColor: rows.map((r) => (r.outside ? kBad : kAccent)),
            backgroundColor: rows.map((r) => (r.outside ? kBad : kAccent)), order: 1 },
        ],
      },
      options: { scales: { y: { beginAtZero: true, title: { display: true, text: 'outcomes' } } } },
    });
  };
  select.addEventListener('change', () => {
    current = Number(select.value);
    tableBox.replaceChildren();
    tableBox.hidden = true;
    fig.querySelector('.show-numbers').textContent = 'Show numbers';
    render();
  });
  render();
}

// The flagged players' top outcomes against those expected, with the
// one-sided 99 % and 99.9 % limits of a fair draw.
function usersChart(container, findings) {
  const users = luckyUsers(findings);
  const most = Math.max(1, ...users.map((u) => u.expected));
  const limit = (z) => {
    const points = [];
    for (let i = 0; i <= 50; ++i) {
      const e = (most * 1.2 * i) / 50;
      points.push({ x: e, y: e + z * Math.sqrt(e) });
    }
    return points;
  };
  const { canvas } = figure(container, 'chart-users', 'Players\' luck: top outcomes against expected',
      'Each flagged player (lucky-user) as a diamond, at the top outcomes ' +
      'expected from the exact odds of their draws and those they got. ' +
      'Lines: expected (solid), and the control limits a fair draw stays ' +
      'under 99 and 999 times in 1,000 (dashed and dotted; normal ' +
      'approximation, expected + 2.326 or 3.090 times its square root). ' +
      'The audit names only the players it flags.',
      () => numbersTable('Flagged players', [
        ['Player', (u) => u.user], ['Draws', (u) => u.draws],
        ['Top outcomes', (u) => u.top], ['Expected', (u) => u.expected],
        ['p', (u) => u.p], ['Adjusted p', (u) => u.adjusted],
      ], users));
  draw(canvas, {
    type: 'scatter',
    data: {
      datasets: [
        { label: 'Flagged players', data: users.map((u) => ({ x: u.expected, y: u.top })),
          pointStyle: 'rectRot', pointRadius: 8, backgroundColor: kBad, borderColor: kBad },
        { type: 'line', label: 'Expected', data: limit(0), pointRadius: 0,
          borderColor: kInk, borderWidth: 1.5 },
        { type: 'line', label: '99 % limit', data: limit(kZ99Limit), pointRadius: 0,
          borderColor: kMuted, borderDash: [6, 4], borderWidth: 1.5 },
        { type: 'line', label: '99.9 % limit', data: limit(kZ999Limit), pointRadius: 0,
          borderColor: kMuted, borderDash: [2, 3], borderWidth: 1.5 },
      ],
    },
    options: {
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
export function drawCharts(container, { findings, odds, args }) {
  for (const chart of charts.splice(0)) chart.destroy();
  container.replaceChildren();
  kindsChart(container, findings);
  oddsChart(container, odds);
  listTestsChart(container, odds, findings, alphaOf(args));
  usersChart(container, findings);
}
