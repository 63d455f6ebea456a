#!/usr/bin/python3
"""Measures how often zelnor-cli decides a form's code page as the page it was written in.

Generates forms with captions and tool tips of realistic length in several code pages (GBK, Big5,
Windows-1256, -1253, -1251, -1252, -1250), encoded through iconv, short (10 to 60 non-ASCII bytes in
the description), middle (60 to 150) and long (150 to 1,500),
with fonts that name no script or fonts that name the
page's. They are laid out four ways, each listed as its own folder:

- alone:       each form alone in its folder, nothing above it to read;
- own folder:  eight forms of one page in a folder, of the three sizes;
- mixed:       one folder holding a form of each size of every page;
- other page:  one form in a folder whose seven other forms are of a page of another script.

Each layout is listed with `zelnor-cli text --utf8`, and the page it announces for each form is
compared with the page the form was written in. Latin pages are read as Windows-1252 by design, so
a Windows-1250 form counts as decided rightly as Windows-1252 unless its fonts name Windows-1250.

    bench/measure_code_pages.py ZELNOR_CLI [SEED]      (default seed 1)
"""
import collections
import os
import random
import re
import subprocess
import sys
import tempfile

WORDS = {
    "CP936": "客户 订单 查询 保存 删除 修改 打印 退出 用户名 密码 登录 系统 设置 数据 报表 日期 金额 合计 "
             "供应商 产品 库存 入库 出库 板坯 切割 现状 界面 确定 取消 请输入 编号 名称 类型 备注 部门".split(),
    "CP950": "客戶 訂單 查詢 儲存 刪除 修改 列印 離開 使用者 密碼 登入 系統 設定 資料 報表 日期 金額 合計 "
             "供應商 產品 庫存 確定 取消 請輸入 編號 名稱 類型 備註 部門 變更 所有".split(),
    "CP1256": "العميل الفاتورة التاريخ المبلغ الحساب المورد المنتج البحث الطباعة حفظ حذف تعديل خروج "
              "كلمة المرور اسم المستخدم الرقم العنوان الكمية السعر الإجمالي القسم".split(),
    "CP1253": "Πελάτης Παραγγελία Αναζήτηση Αποθήκευση Διαγραφή Εκτύπωση Έξοδος Όνομα χρήστη Κωδικός "
              "Ημερομηνία Ποσό Σύνολο Προμηθευτής Προϊόν Αποθήκη Τιμή Ποσότητα Τμήμα Στοιχεία".split(),
    "CP1251": "Клиент Заказ Поиск Сохранить Удалить Изменить Печать Выход Имя пользователя Пароль Дата "
              "Сумма Итого Поставщик Товар Склад Цена Количество Отдел Данные Отчёт".split(),
    "CP1252": "Größe Gewicht Prüfen Löschen Bestätigen Kündigung Société Adresse Téléphone Créer Fermer "
              "Enregistrer Année Contraseña Teléfono Dirección Número Código Órdenes Straße".split(),
    "CP1250": "Zapisz Usuń Wyjście Użytkownik Hasło Wyszukaj Zamówienie Dostawca Ilość Wartość Uložit "
              "Smazat Změnit Tisk Uživatel Heslo Částka Objednávka Dodávka Účet Číslo".split(),
}
ASCII_WORDS = "Order Customer Date Amount Name Code Search Print OK Cancel Total".split()
CHARSETS = {"CP936": 134, "CP950": 136, "CP1256": 178, "CP1253": 161, "CP1251": 204, "CP1252": 0,
            "CP1250": 238}
SCRIPT = {"CP936": "Han", "CP950": "Han", "CP1256": "Arabic", "CP1253": "Greek", "CP1251": "Cyrillic",
          "CP1252": "Latin", "CP1250": "Latin"}
ANNOUNCED = re.compile(r"^(/.*\.frm): ([^,]+), (.*)$")


ENCODED = {}


def encode(text, page):
    """`text` in `page`, word by word through iconv (each word once: the pages hold no shift state)."""
    out = []
    for word in text.split(" "):
        if (word, page) not in ENCODED:
            result = subprocess.run(["iconv", "-f", "UTF-8", "-t", page], input=word.encode(),
                                    capture_output=True, check=True)
            ENCODED[(word, page)] = result.stdout
        out.append(ENCODED[(word, page)])
    return b" ".join(out)


def font(charset):
    return ("      BeginProperty Font \r\n         Name            =   \"Arial\"\r\n"
            "         Size            =   9\r\n         Charset         =   %d\r\n"
            "      EndProperty\r\n" % charset).encode()


def caption(rng, page, words):
    picked = [rng.choice(WORDS[page]) for _ in range(words)]
    if rng.random() < 0.4:
        picked.insert(rng.randrange(len(picked) + 1), rng.choice(ASCII_WORDS))
    return " ".join(picked) + (":" if rng.random() < 0.2 else "")


SIZES = {"short": (10, 60), "middle": (60, 150), "long": (150, 1500)}


def form(rng, page, size, script_fonts):
    """A form's bytes: controls are added until its non-ASCII bytes reach the length wanted."""
    wanted = rng.randint(*SIZES[size])
    charset = CHARSETS[page] if script_fonts else 0
    body = []
    non_ascii = 0
    index = 0
    while non_ascii < wanted:
        text = caption(rng, page, rng.randint(1, 4))
        encoded = encode(text, page)
        count = sum(1 for b in encoded if b >= 0x80)
        if non_ascii + count > wanted + 8 and non_ascii >= 10:
            break
        non_ascii += count
        index += 1
        kind = rng.choice(["Label", "CommandButton", "CheckBox", "Frame"])
        property_name = "ToolTipText" if rng.random() < 0.2 else "Caption"
        body.append(b"   Begin VB.%s ctl%d \r\n      %s         =   \"%s\"\r\n" %
                    (kind.encode(), index, property_name.encode(), encoded))
        if rng.random() < 0.5:
            body.append(font(charset))
        body.append(b"      TabIndex        =   %d\r\n   End\r\n" % index)
    head = (b"VERSION 5.00\r\nBegin VB.Form frmCase \r\n   Caption         =   \"Main\"\r\n   ClientHeight    "
            b"=   3195\r\n" + font(charset).replace(b"      ", b"   ", 1))
    tail = b"End\r\nAttribute VB_Name = \"frmCase\"\r\nPrivate Sub Form_Load()\r\nEnd Sub\r\n"
    return head + b"".join(body) + tail, non_ascii


def expected(page, script_fonts):
    return page if page != "CP1250" or script_fonts else "CP1252"


class Layouts:
    def __init__(self, root, rng):
        self.root = root
        self.rng = rng
        self.forms = {}  # path -> (layout, page, size, fonts)
        self.folders = []

    def write(self, layout, folder, name, page, size, script_fonts):
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        data, non_ascii = form(self.rng, page, size, script_fonts)
        with open(path, "wb") as out:
            out.write(data)
        self.forms[path] = (layout, page, size, script_fonts, non_ascii)

    def build(self, rounds):
        pages = list(WORDS)
        for r in range(rounds):
            for page in pages:
                for size in SIZES:
                    for script_fonts in (False, True):
                        tag = "%d-%s-%s-%d" % (r, page, size, script_fonts)
                        folder = os.path.join(self.root, "alone", tag)
                        self.write("alone", folder, "Case.frm", page, size, script_fonts)
                        self.folders.append(folder)
                script_fonts = r % 2 == 1
                folder = os.path.join(self.root, "own", "%d-%s" % (r, page))
                for k in range(8):
                    self.write("own folder", folder, "Form%d.frm" % k, page, list(SIZES)[k % 3], script_fonts)
                self.folders.append(folder)
                others = [p for p in pages if SCRIPT[p] != SCRIPT[page]]
                other = others[r % len(others)]
                for size in SIZES:
                    folder = os.path.join(self.root, "other", "%d-%s-%s" % (r, page, size))
                    self.write("other page", folder, "Case.frm", page, size, script_fonts)
                    for k in range(7):
                        os.makedirs(folder, exist_ok=True)
                        data, _ = form(self.rng, other, list(SIZES)[k % 3], script_fonts)
                        with open(os.path.join(folder, "Other%d.frm" % k), "wb") as out:
                            out.write(data)
                    self.folders.append(folder)
            folder = os.path.join(self.root, "mixed", str(r))
            for page in pages:
                for size in SIZES:
                    self.write("mixed", folder, "%s-%s.frm" % (page, size), page, size, r % 2 == 1)
            self.folders.append(folder)


def main():
    cli = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as root:
        layouts = Layouts(root, rng)
        layouts.build(10)
        decided = {}
        for folder in layouts.folders:
            run = subprocess.run([cli, "text", folder, "-o", os.path.join(root, "out.txt"), "--utf8",
                                  "--no-recursive"], capture_output=True, text=True)
            if run.returncode != 0:
                sys.exit("zelnor-cli failed on %s: %s" % (folder, run.stderr))
            for line in run.stderr.splitlines():
                match = ANNOUNCED.match(line)
                if match:
                    decided[match.group(1)] = (match.group(2), match.group(3))
        totals = collections.Counter()
        right = collections.Counter()
        wrong = []
        for path, (layout, page, size, script_fonts, non_ascii) in layouts.forms.items():
            key = (layout, size)
            totals[key] += 1
            totals[("page", page)] += 1
            got = decided.get(path, ("none", ""))
            if got[0] == expected(page, script_fonts):
                right[key] += 1
                right[("page", page)] += 1
            else:
                wrong.append((layout, page, size, non_ascii, script_fonts, got))
        print("%-24s %6s %6s" % ("", "right", "forms"))
        for key in sorted(totals):
            print("%-24s %6d %6d" % (" ".join(key), right[key], totals[key]))
        print("all %d of %d" % (sum(right[k] for k in totals if k[0] != "page"),
                                sum(totals[k] for k in totals if k[0] != "page")))
        for item in sorted(wrong, key=str):
            print("wrong:", *item)


if __name__ == "__main__":
    main()
