from main_form import MainForm
app = Application()
main_form = MainForm()
app.run(main_form)
